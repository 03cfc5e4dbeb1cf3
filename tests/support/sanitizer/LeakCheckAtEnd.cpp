// Sanitizer builds only: the leak check runs when the last test has ended, while every thread of
// the GL and sound drivers is still parked, rather than at exit, where the checker's own thread
// walk races the drivers' threads as they shut down and now and then dies with a fatal error of
// its own though every test passed. The exit-time check is turned off for these programs
// (leak_check_at_exit=0 in their environment); a leak found here fails the program as it would.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace {

class LeakCheckAtEnd : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (__lsan_do_recoverable_leak_check() != 0) {
            std::fprintf(stderr, "leaks found after the tests\n");
            std::fflush(stderr);
            std::_Exit(23);
        }
    }
};

const bool g_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new LeakCheckAtEnd);
    return true;
}();

}  // namespace
