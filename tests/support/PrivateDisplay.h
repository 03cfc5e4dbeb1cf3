#pragma once

#include <chrono>
#include <optional>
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

    // Waits for a visible window of the process titled exactly title on this display and returns
    // its X id, or an empty string when none appeared in time.
    std::string WaitForWindow(int pid, const std::string& title, std::chrono::milliseconds timeout) const;

    // Runs a shell command (xdotool, ...) against this display; its output, or nothing on failure.
    std::optional<std::string> Run(const std::string& command) const;

private:
    int m_pid = -1;
    std::string m_name;
};

}  // namespace testsupport
