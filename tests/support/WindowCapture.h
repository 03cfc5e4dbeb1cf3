#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// What an X window shows, read from the X server (the game's window as the player sees it).
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // top row first
    bool Ok() const { return width > 0 && height > 0; }
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The window (its decimal X id, as xdotool prints it) on the display (":N"); empty on failure.
WindowPicture CaptureWindow(const std::string& display, const std::string& windowId);

// Saves it as PNG (folders made as needed); false on failure.
bool SavePicture(const WindowPicture& picture, const std::string& path);

}  // namespace testsupport
