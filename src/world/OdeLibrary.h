#pragma once

// The physics library is initialised once per process, on first use, and closed at exit. Every
// wrapper that creates something in the library calls EnsureInitialised first, so a test may make
// and delete any number of worlds (and geoms outside any world) in any order.
//
// The library's own messages are written to the log (the first few of each kind). Its internal errors still end the process
// (the library aborts after reporting them), but the log then says why: every size, mass and
// rotation is checked before it is handed over, so such an error is a fault in the game.
class OdeLibrary {
public:
    static void EnsureInitialised();

    OdeLibrary(const OdeLibrary&) = delete;
    OdeLibrary& operator=(const OdeLibrary&) = delete;

private:
    OdeLibrary();
    ~OdeLibrary();
};
