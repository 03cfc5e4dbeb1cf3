#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
class Window;
}

namespace testsupport {

// A hidden window of its own class for tests that draw through a GL device. A machine without
// a display (DISPLAY unset) has no window and its GL tests are skipped; with a display named, a
// window that cannot be made is a failure, so a broken display never passes as a missing one
// (see QOR_REQUIRE_GFX_WINDOW).
class GfxTestWindow {
public:
    enum class Status { Ready, NoDisplay, Broken };

    explicit GfxTestWindow(int width = 640, int height = 480);
    ~GfxTestWindow();
    GfxTestWindow(const GfxTestWindow&) = delete;
    GfxTestWindow& operator=(const GfxTestWindow&) = delete;

    bool Ok() const { return m_window != nullptr; }
    Status GetStatus() const;
    // What went wrong when the display is there but the window is not.
    const std::string& Error() const { return m_error; }
    platform::Window* Get() const { return m_window; }

private:
    platform::Window* m_window = nullptr;
    bool m_registered = false;
    bool m_displayNamed = false;
    std::string m_error;
};

// In a fixture's SetUp or a test: skips without a display, fails when the display is there but
// the window could not be made.
#define QOR_REQUIRE_GFX_WINDOW(window)                                                              \
    do {                                                                                            \
        const auto qorWindowStatus = (window).GetStatus();                                          \
        if (qorWindowStatus == ::testsupport::GfxTestWindow::Status::NoDisplay)                     \
            GTEST_SKIP() << "no display (DISPLAY is not set)";                                      \
        if (qorWindowStatus == ::testsupport::GfxTestWindow::Status::Broken)                        \
            FAIL() << "DISPLAY is set but no window could be made: " << (window).Error();           \
    } while (false)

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

