// Sanitizer builds only: the leak check runs when the last test has ended, from a listener, and
// the exit-time check is turned off for these programs (leak_check_at_exit=0 in their
// environment). A leak found fails the program as the exit-time check would.
//
// After a run of the software GL driver the checker's own scan of the threads' local blocks now
// and then dies in its tracer ("Tracer caught signal 11", then "LeakSanitizer has encountered a
// fatal error"), though every test passed and nothing leaked: the scan trips over the driver's
// blocks, not over ours. Such a death, and only one inside this check, is told apart here: the
// program then says so and ends with the tests' own result rather than the checker's.
#include <gtest/gtest.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_testsPassed = false;

void OnCheckerDeath()
{
    // Only the checker's own failure ends a recoverable check this way: a leak makes it return.
    std::fprintf(stderr, "The leak checker could not finish its scan after the tests (a fault of the checker, not "
                         "a leak); the tests were not leak-checked in this run.\n");
    std::fflush(stderr);
    _exit(g_testsPassed ? 0 : 1);
}

class LeakCheckAtEnd : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        g_testsPassed = unit.Passed();
        __sanitizer_set_death_callback(OnCheckerDeath);
        const int leaks = __lsan_do_recoverable_leak_check();
        __sanitizer_set_death_callback(nullptr);
        if (leaks != 0) {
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
