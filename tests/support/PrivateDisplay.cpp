/*
 * Starts an Xvfb server as a child process and learns its display number through a pipe, since the
 * server picks a free number itself. That number becomes the name which Run puts before each
 * command, and WaitForWindow polls through Run. The destructor stops the server.
 */
#include "support/PrivateDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <thread>
#include <vector>

#include "support/GameProcess.h"

extern char** environ;

namespace testsupport {

PrivateDisplay::PrivateDisplay()
{
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The read end goes first: it may itself be descriptor 3, where the write end must land.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    // These pointers refer into the strings of args, which must stay unchanged until the spawn
    // call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that dies early gives end of file
    // instead of a full wait.
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return;
    }
    m_pid = pid;
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 10 seconds apply to each byte, not to the whole number. Reading "5" and a newline gives
    // the name ":5".
    while (poll(&p, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (!number.empty()) m_name = ":" + number;
}

PrivateDisplay::~PrivateDisplay()
{
    // This guard matters because kill with -1 would signal every process the user may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

std::string PrivateDisplay::WaitForWindow(int pid, const std::string& title, std::chrono::milliseconds timeout) const
{
    // The inner timeout bounds --sync, which otherwise blocks until a window matches. The title is
    // used as a regular expression.
    const std::string cmd = "timeout 1 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                            " --name '^" + title + "$' 2>/dev/null | head -n 1";
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        auto out = Run(cmd);
        if (out && !out->empty()) return out->substr(0, out->find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

std::optional<std::string> PrivateDisplay::Run(const std::string& command) const
{
    return RunCommand("DISPLAY=" + m_name + " " + command);
}

}  // namespace testsupport
