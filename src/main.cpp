#include <cstdlib>

#include "app/Application.h"
#include "platform/Window.h"
#include "ui/screens/GameStart.h"

namespace {

// QOR_HOST_PORT gives every game hosted here that port in place of its own (0: one the system
// picks), so that several games can run on one machine at once. Anything but a port is ignored.
void ReadHostPort()
{
    const char* text = std::getenv("QOR_HOST_PORT");
    if (!text || !*text) return;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (*end == '\0' && port >= 0 && port <= 65535) gui::GameStarts::portOverride = int(port);
}

}  // namespace

int main()
{
    ReadHostPort();
    int result = 1;
    {
        Application app(nullptr);
        if (app.Init()) {
            result = app.Run();
        } else {
            platform::MessageBox("Qor - Error", app.StartupFailureText().c_str());
            result = 1;
        }
    }
    return result;
}
