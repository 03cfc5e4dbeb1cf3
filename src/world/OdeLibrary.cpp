#include "world/OdeLibrary.h"

#include "app/Log.h"

#include <ode/ode.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

void Report(const char* what, int number, const char* message, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, message, args);
    qlog::Printf("%s %d: %s\n", what, number, text);
}

// The solver reports numerical trouble (a redundant contact, say) as messages that change
// nothing; a resting pile of boxes would write one every step, so each kind is logged only
// the first few times.
constexpr int MessagesLoggedPerKind = 10;

void OnMessage(int number, const char* message, va_list args)
{
    static std::atomic<int> counts[4];
    std::atomic<int>& count = counts[(number >= 0 && number < 4) ? number : 0];
    const int seen = ++count;
    if (seen > MessagesLoggedPerKind) return;
    Report("Physics message", number, message, args);
    if (seen == MessagesLoggedPerKind)
        qlog::Printf("Physics message %d: further messages of this kind are not logged\n", number);
}

void OnError(int number, const char* message, va_list args)
{
    Report("ERROR: physics library error", number, message, args);
    qlog::Flush();
}

}  // namespace

OdeLibrary::OdeLibrary()
{
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    dSetMessageHandler(OnMessage);
    dSetErrorHandler(OnError);
    dSetDebugHandler(OnError);
}

OdeLibrary::~OdeLibrary()
{
    dCloseODE();
}

void OdeLibrary::EnsureInitialised()
{
    static OdeLibrary library;
}
