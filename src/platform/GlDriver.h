#pragma once

namespace platform {

// The GL driver (a "..._dri.so" module) keeps a few allocations for the life of the process but
// is unloaded when the display closes, before the leak checker of a checked build looks: then
// nothing says where they came from. Pinning the loaded driver keeps them attributed to it, so
// the checker's suppressions can name it. The driver is loaded by the first window (SDL asks GL
// what it offers) or by the first context; call this after either. Does nothing until a driver
// is loaded, and nothing more once one is pinned.
void KeepGlDriverLoaded();

}  // namespace platform
