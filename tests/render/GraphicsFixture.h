#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Log.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"
#include "support/GfxTestWindow.h"

namespace rendertest {

// A working directory of its own holding the shipped effects (and whatever textures a test
// writes), a hidden window and a GraphicsDevice made on it without an Application. The log is
// captured.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QOR_REQUIRE_GFX_WINDOW(m_window);
        m_oldDir = std::filesystem::current_path();
        std::filesystem::create_directories(m_dir.Path() / "data");
        std::filesystem::copy(std::filesystem::path(QOR_SOURCE_DIR) / "data" / "Effects",
                              m_dir.Path() / "data" / "Effects", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(m_dir.Path() / "data" / "Textures");
        std::filesystem::create_directories(m_dir.Path() / "data" / "config");
        std::filesystem::current_path(m_dir.Path());
        qlog::SetLogStream(&m_log);
    }

    void TearDown() override
    {
        m_graphics.reset();
        qlog::SetLogStream(nullptr);
        if (!m_oldDir.empty()) std::filesystem::current_path(m_oldDir);
    }

    // Makes the GraphicsDevice (the singleton) and runs Init on the test window.
    bool StartGraphics()
    {
        m_graphics = std::make_unique<GraphicsDevice>();
        return m_graphics->Init(m_window.Get(), false);
    }

    platform::gfx::Device* Device() const { return m_graphics ? m_graphics->GetDevice() : nullptr; }

    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(Device()->ReadBackBuffer(pixels));
        return pixels;
    }
    uint32_t Pixel(const std::vector<uint32_t>& p, int x, int y) const
    {
        return testsupport::PixelAt(p, Device()->BackBufferWidth(), x, y);
    }

    // Writes a file under data/Textures (creating folders).
    std::string WriteTexture(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const auto path = m_dir.Path() / "data" / "Textures" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   std::streamsize(bytes.size()));
        return path.string();
    }

    std::string LogText() const { return m_log.str(); }

    testsupport::TempDir m_dir;
    testsupport::GfxTestWindow m_window{640, 480};
    std::filesystem::path m_oldDir;
    std::ostringstream m_log;
    std::unique_ptr<GraphicsDevice> m_graphics;
};

}  // namespace rendertest
