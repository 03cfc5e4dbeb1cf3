/*
 * Runs the game as a child process in a temporary folder of its own and reports how it ended and
 * what it wrote to standard error. The run directory must exist before the process starts and
 * should outlive it, since the child works there and its error output is a file in it. Wait
 * collects the exit code once and keeps it, and Signal and the destructor rely on that to leave a
 * finished process alone.
 */
#include "support/GameProcess.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

RunDirectory::RunDirectory()
{
    std::random_device rd;
    m_path = fs::temp_directory_path() / ("qor-run-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(m_path);
    const fs::path staged = fs::path(QOR_RUN_DIR) / "data";
    if (fs::exists(staged)) fs::copy(staged, m_path / "data", fs::copy_options::recursive);
}

RunDirectory::~RunDirectory()
{
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string RunDirectory::ReadFile(const std::string& relative) const
{
    std::ifstream in(m_path / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

GameProcess::GameProcess(const RunDirectory& dir, const std::vector<std::string>& unsetEnv,
                         const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto& u : unsetEnv) drop |= (u == name);
        // An inherited entry that extraEnv sets again is dropped, so the child sees the name once,
        // with the new value.
        for (const auto& x : extraEnv) drop |= (x.substr(0, x.find('=')) == name);
        if (!drop) env.push_back(entry);
    }
    for (const auto& x : extraEnv) env.push_back(x);
    std::vector<char*> envp;
    // The pointers are taken only when env is complete, because a later push_back could move the
    // strings.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    m_stderrPath = dir.Path() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string exe = QOR_GAME_EXE;
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = -1;
    // On failure m_pid stays -1, and Wait, Signal and the destructor then do nothing.
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess()
{
    if (m_pid > 0 && !m_exit) {
        kill(m_pid, SIGKILL);
        int status = 0;
        // Collects the killed child so that it does not stay behind as a zombie.
        waitpid(m_pid, &status, 0);
    }
}

std::optional<int> GameProcess::Wait(std::chrono::milliseconds timeout)
{
    // A child can be collected only once, so later calls answer from the stored code.
    if (m_exit) return m_exit;
    if (m_pid <= 0) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // A death by signal is reported the way shells do it: SIGKILL, 9, gives 137.
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_exit;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void GameProcess::Signal(int sig)
{
    if (m_pid > 0 && !m_exit) kill(m_pid, sig);
}

std::string GameProcess::Stderr() const
{
    std::ifstream in(m_stderrPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> RunCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 256> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    const int status = pclose(pipe);
    // Output of a command that ended with an error is discarded.
    if (status != 0) return std::nullopt;
    return out;
}

}  // namespace testsupport
