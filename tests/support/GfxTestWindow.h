#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
class Window;
}

namespace testsupport {

// A hidden window of its own class for tests that draw through a GL device. Skips (through
// Ok()) when no display is available.
class GfxTestWindow {
public:
    explicit GfxTestWindow(int width = 640, int height = 480);
    ~GfxTestWindow();
    GfxTestWindow(const GfxTestWindow&) = delete;
    GfxTestWindow& operator=(const GfxTestWindow&) = delete;

    bool Ok() const { return m_window != nullptr; }
    platform::Window* Get() const { return m_window; }

private:
    platform::Window* m_window = nullptr;
    bool m_registered = false;
};

// An ARGB pixel of a back-buffer read (top row first).
inline uint32_t PixelAt(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

// True when every channel of two ARGB colours differs by at most tolerance.
bool ColorNear(uint32_t a, uint32_t b, int tolerance = 2);

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& relative) const { return (m_path / relative).string(); }
    // Writes text (creating folders) and returns the full path.
    std::string Write(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

}  // namespace testsupport
