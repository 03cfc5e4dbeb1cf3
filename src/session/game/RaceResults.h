#pragma once

#include <climits>

// What the results screen shows of a game that has ended; the game state fills it as it exits.
// A value at its initial one is not shown.
struct RaceResults {
    bool roundOver = false;
    int place = 0;          // shown when above 0
    int bestTime = 0;       // milliseconds, shown when above 0
    int bestLap = 0;        // milliseconds, shown when above 0
    int averageLap = 0;     // milliseconds, shown when above 0
    int fragCount = -1;     // shown when 0 or more
    int suicideCount = -1;  // shown when 0 or more
    int score = INT_MAX;    // shown unless it is INT_MAX
};
