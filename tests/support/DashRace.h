#pragma once

// A race file for the tests that play a whole race quickly: two gates down the hill circuit's
// first straight from the grid, one lap.
namespace testsupport {

inline constexpr const char* kDashRace =
    "MAP \"Test_Big\"\n"
    "LAPS 1\n"
    "GOAL 1STPLACE\n"
    "START\n125.1 6.5 266.0\n"
    "FACE\n1.0 0.0 0.013\n"
    "FALLINGTHRESHOLD -80.0\n"
    "CHECK 2\n"
    "190.0 6.0 264.5\n"
    "254.9 9.2 262.9\n";

}  // namespace testsupport
