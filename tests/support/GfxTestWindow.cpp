/*
 * Gives drawing tests a hidden window and a temporary folder, and compares colours with a
 * tolerance. The window's constructor does not throw when a step is refused but records how far it
 * got; GetStatus turns that into ready, no display or broken, and the destructor undoes only the
 * steps that succeeded.
 */
#include "support/GfxTestWindow.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/Window.h"

namespace testsupport {

namespace {

constexpr const char* kClass = "QorGfxTest";

intptr_t TestProc(platform::Window* window, platform::Msg msg, uintptr_t wParam, intptr_t lParam)
{
    return platform::DefWindowProc(window, msg, wParam, lParam);
}

}  // namespace

GfxTestWindow::GfxTestWindow(int width, int height)
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none, so the status becomes NoDisplay and not Broken.
    if (!display || !*display) return;
    m_displayNamed = true;
    // The window layer already retries the video start; a refusal here is what stays.
    m_registered = platform::RegisterWindowClass(kClass, TestProc);
    if (!m_registered) {
        m_error = std::string("the video system did not start on display ") + display;
        return;
    }
    // Style 0: the window stays hidden; the device draws into its own back buffer anyway.
    m_window = platform::CreateWindow(kClass, "Qor test", 0, 0, 0, width, height);
    if (!m_window) m_error = std::string("no window on display ") + display;
}

GfxTestWindow::Status GfxTestWindow::GetStatus() const
{
    if (m_window) return Status::Ready;
    return m_displayNamed ? Status::Broken : Status::NoDisplay;
}

GfxTestWindow::~GfxTestWindow()
{
    // The window goes before the class it was made from.
    if (m_window) platform::DestroyWindow(m_window);
    if (m_registered) platform::UnregisterWindowClass(kClass);
}

bool ColorNear(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // Signed values, so the difference may be negative before abs. Alpha is compared like the
        // colours: 0xFF and 0xFD pass with a tolerance of 2.
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

TempDir::TempDir()
{
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("qor-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& text) const
{
    const std::filesystem::path p = m_path / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

}  // namespace testsupport
