#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "support/GfxTestWindow.h"

namespace gfxtest {

// A device of a small back buffer on a hidden window; tests read the pixels back.
class DeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        QOR_REQUIRE_GFX_WINDOW(m_window);
        std::string error;
        platform::gfx::DeviceParams params;
        params.width = kWidth;
        params.height = kHeight;
        m_device = platform::gfx::Device::Create(m_window.Get(), params, error);
        ASSERT_TRUE(m_device) << error;
    }

    void TearDown() override { m_device.reset(); }

    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(m_device->ReadBackBuffer(pixels));
        return pixels;
    }
    uint32_t Pixel(const std::vector<uint32_t>& p, int x, int y) const { return testsupport::PixelAt(p, kWidth, x, y); }

    testsupport::GfxTestWindow m_window{kWidth, kHeight};
    std::unique_ptr<platform::gfx::Device> m_device;
};

// Pre-transformed vertex with colour and one texture coordinate set (28 bytes).
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
constexpr uint32_t kScreenFvf = platform::gfx::kFvfXyzRhw | platform::gfx::kFvfDiffuse | platform::gfx::kFvfTex1;

// A quad from (left, top) to (right, bottom) in pixels, as a strip of two triangles, shifted by
// half a pixel the way the game places texels on pixels.
inline std::vector<ScreenVertex> ScreenQuad(float left, float top, float right, float bottom, uint32_t color,
                                            float z = 0.5f)
{
    return {{left - 0.5f, top - 0.5f, z, 1.0f, color, 0.0f, 0.0f},
            {right - 0.5f, top - 0.5f, z, 1.0f, color, 1.0f, 0.0f},
            {left - 0.5f, bottom - 0.5f, z, 1.0f, color, 0.0f, 1.0f},
            {right - 0.5f, bottom - 0.5f, z, 1.0f, color, 1.0f, 1.0f}};
}

}  // namespace gfxtest
