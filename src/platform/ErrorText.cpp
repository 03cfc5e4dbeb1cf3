/*
 * Maps result codes to fixed texts through one constant table. ResultName and ResultDescription
 * both go through Find and differ only in the field they return and in their fallback text.
 * Nothing is allocated or changed at run time, so the functions can be called from several
 * threads, and the returned pointers stay valid for the whole run and must not be freed.
 */
#include "platform/ErrorText.h"

namespace platform {

namespace {

// One row of the table; both strings are literals, so a row owns nothing.
struct ResultText {
    Result code;
    const char* name;
    const char* description;
};

// A code declared in the header but given no row here still works as a result, but logs as
// "UNKNOWN". Row order does not matter as long as each code appears once.
constexpr ResultText kTexts[] = {
    {kOk, "S_OK", "The operation succeeded"},
    {kFail, "E_FAIL", "An unspecified failure occurred"},
    {kOutOfMemory, "E_OUTOFMEMORY", "Not enough memory to complete the call"},
    {kInvalidArg, "E_INVALIDARG", "An argument is not valid"},
    {kInvalidCall, "GFX_INVALIDCALL", "The call is not valid in the current state or with these arguments"},
    {kMoreData, "GFX_MOREDATA", "More data is available than the given space holds"},
    {kNotAvailable, "GFX_NOTAVAILABLE", "The requested format or feature is not available on this device"},
    {kWasStillDrawing, "GFX_WASSTILLDRAWING", "The device was still drawing with the resource"},
    {kNotFound, "GFX_NOTFOUND", "The requested item was not found"},
    {kCompileFailed, "GFX_COMPILEFAILED", "The shader or effect could not be compiled"},
    {kNetPending, "NET_PENDING", "The operation has started and reports its outcome when it completes"},
    {kNetAlreadyHosting, "NET_ALREADYHOSTING", "The session is already hosting"},
    {kNetAlreadyConnected, "NET_ALREADYCONNECTED", "The session is already connecting or connected"},
    {kNetNotHosting, "NET_NOTHOSTING", "The session is not hosting"},
    {kNetNoConnection, "NET_NOCONNECTION", "There is no connection to the host"},
    {kNetInvalidAddress, "NET_INVALIDADDRESS", "The address or port is not valid or does not resolve"},
    {kNetHostFailed, "NET_HOSTFAILED", "The network socket could not be opened (is the port in use?)"},
    {kNetInvalidPlayer, "NET_INVALIDPLAYER", "No player of the session has this id"},
    {kNetMessageTooLarge, "NET_MESSAGETOOLARGE", "The message is larger than one send may carry"},
    {kNetSendQueueFull, "NET_SENDQUEUEFULL", "Too much data waits to be sent"},
    {kNetSessionFull, "NET_SESSIONFULL", "The session holds as many players as it admits"},
    {kNetApplicationMismatch, "NET_APPLICATIONMISMATCH", "The host runs another application"},
    {kNetTimedOut, "NET_TIMEDOUT", "The host did not answer in time"},
    {kNetRefused, "NET_REFUSED", "The other side refused or ended the connection"},
    {kNetCancelled, "NET_CANCELLED", "The operation was cancelled"},
    {kNetSessionClosed, "NET_SESSIONCLOSED", "The host closed the session"},
    {kNetConnectionLost, "NET_CONNECTIONLOST", "The connection was lost"},
};

// Linear search by exact value, returning a pointer into the table or null. The sign is not
// considered: a positive code such as 1 counts as a success yet has no row, so it gives null.
const ResultText* Find(Result result)
{
    for (const ResultText& t : kTexts)
        if (t.code == result) return &t;
    return nullptr;
}

}  // namespace

const char* ResultName(Result result)
{
    const ResultText* t = Find(result);
    // The fallback keeps the result non-null, so callers can print it without a check.
    return t ? t->name : "UNKNOWN";
}

const char* ResultDescription(Result result)
{
    const ResultText* t = Find(result);
    return t ? t->description : "Unknown result code";
}

}  // namespace platform
