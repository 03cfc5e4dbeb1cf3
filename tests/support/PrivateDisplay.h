#pragma once

#include <chrono>
#include <string>

namespace testsupport {

// An X server of the test's own (Xvfb on a free display number), so a game started on it cannot
// take the pointer or the keyboard focus from the windows of tests running beside it.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool Ready() const { return !m_name.empty(); }
    // ":N"
    const std::string& Name() const { return m_name; }
    // "DISPLAY=:N", for GameProcess's extra environment.
    std::string EnvEntry() const { return "DISPLAY=" + m_name; }

    // Waits for a visible window of the process titled exactly title on this display.
    bool WaitForWindow(int pid, const std::string& title, std::chrono::milliseconds timeout) const;

private:
    int m_pid = -1;
    std::string m_name;
};

}  // namespace testsupport
