/*
 * Runs a client against the host from a second process, so that joining, input and leaving cross a
 * real process boundary. The parent starts this same program with a filter for the client test and
 * the port in its environment, then runs host frames until the player has appeared, driven and
 * gone. Without that variable the client test skips itself. The child's own assertions reach the
 * parent only as its exit status.
 */
#include "SessionSupport.h"

#include "input/InputTypes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace session_test;

// The client's side, run in a process of its own: this test program started again with the port
// in its environment. It joins, sends its controls every 25 ms for two seconds, and leaves.
TEST(SecondProcessClient, JoinsAndDrives)
{
    const char* port = std::getenv("QOR_TEST_HOST_PORT");
    if (!port) GTEST_SKIP() << "run by SecondProcessTest only";
    TestClient client;
    ASSERT_EQ(client.Connect(static_cast<std::uint16_t>(std::atoi(port))), platform::kNetPending);
    for (int i = 0; i < 200 && !client.Completed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(client.Result(), platform::kOk);
    for (int i = 0; i < 80; ++i) {
        client.SendInput((1u << ActionAccelerate) | (1u << ActionBrake), {0, 0, 1}, 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    client.session.Close();
}

class SecondProcessTest : public ::testing::Test, public HostFixture {
protected:
    void SetUp() override { StartHost(); }
    void TearDown() override { StopHost(); }
};

TEST_F(SecondProcessTest, AClientInAnotherProcessJoinsDrivesAndLeaves)
{
    const std::string portVar = "QOR_TEST_HOST_PORT=" + std::to_string(server->LocalPort());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(portVar);
    // Pointers are taken only once env is complete, since a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=SecondProcessClient.JoinsAndDrives";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);

    // The other process's player appears, its controls arrive (bits 0 and 4), then it leaves.
    const bool joined = Pump([&] { return RemotePlayers() == 1; }, 5000);
    const Player* player = nullptr;
    for (const auto& [id, p] : players->GetPlayers())
        if (id >= net::kFirstClientPlayerId) player = p.get();
    // If nobody joined, player is still null and the lambda that reads it is never run.
    const bool drove = player && Pump([&] { return player->inputBits == 0x11u && player->weaponSlot == 6; }, 3000);
    const bool left = Pump([&] { return RemotePlayers() == 0; }, 8000);
    int status = 0;
    // waitpid blocks until the child ends, so one that has not left is killed first. The
    // expectations come after it, so a failure cannot leave the child unreaped.
    if (!left) kill(child, SIGKILL);
    waitpid(child, &status, 0);
    EXPECT_TRUE(joined);
    EXPECT_TRUE(drove);
    EXPECT_TRUE(left);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
