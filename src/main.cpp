#include "app/Application.h"
#include "platform/Window.h"

int main()
{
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
