#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh working directory for one run of the game, with a copy of the staged data.
class RunDirectory {
public:
    RunDirectory();
    ~RunDirectory();
    const std::filesystem::path& Path() const { return m_path; }
    std::string ReadFile(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

// The game started as a child process in a run directory. Its standard error is captured.
class GameProcess {
public:
    // extraEnv entries are "NAME=value"; unsetEnv names are removed from the environment.
    GameProcess(const RunDirectory& dir, const std::vector<std::string>& unsetEnv = {},
                const std::vector<std::string>& extraEnv = {});
    ~GameProcess();

    int Pid() const { return m_pid; }
    // The exit code, or nothing when the game has not ended within the time.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Signal(int sig);
    std::string Stderr() const;

private:
    int m_pid = -1;
    std::filesystem::path m_stderrPath;
    std::optional<int> m_exit;
};

// Runs a shell command and returns what it printed (stdout), or nothing when it failed.
std::optional<std::string> RunCommand(const std::string& command);

}  // namespace testsupport
