/*
 * Puts flat coloured rectangles on the screen and makes ready-to-use fonts for the interface. Both
 * jobs look up the device through the GraphicsDevice singleton on each call instead of keeping a
 * pointer to it.
 */
#include "ui/DrawQuad.h"

#include "platform/gfx/Device.h"
#include "render/Font.h"
#include "render/GraphicsDevice.h"

namespace gui {
namespace {

// Member order and size must agree with QuadVertexFormat: 12 bytes of position, 4 of colour and 8
// of texture coordinates make 24.
struct QuadVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 24);

platform::gfx::Device* CurrentDevice()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    return graphics ? graphics->GetDevice() : nullptr;
}

}  // namespace

uint32_t QuadVertexFormat()
{
    return platform::gfx::kFvfXyz | platform::gfx::kFvfDiffuse | platform::gfx::kFvfTex1;
}

void DrawQuad(float left, float right, float top, float bottom, uint32_t color)
{
    platform::gfx::Device* device = CurrentDevice();
    if (!device) return;
    const QuadVertex vertices[4] = {
        {left, top, 0.0f, color, 0.0f, 0.0f},
        {right, top, 0.0f, color, 1.0f, 0.0f},
        {left, bottom, 0.0f, color, 0.0f, 1.0f},
        {right, bottom, 0.0f, color, 1.0f, 1.0f},
    };
    // A strip of 4 vertices gives 4 - 2 = 2 triangles.
    device->DrawPrimitiveUP(platform::gfx::PrimitiveType::TriangleStrip, 2, vertices, sizeof(QuadVertex));
}

std::unique_ptr<Font> CreateInterfaceFont(const char* faceName, int points, uint32_t flags)
{
    platform::gfx::Device* device = CurrentDevice();
    if (!device) return nullptr;
    auto font = std::make_unique<Font>(faceName, points, flags);
    // If this or the next step fails, the unique_ptr destroys the half-made font on return.
    if (!platform::Succeeded(font->BuildGlyphTexture(device))) return nullptr;
    if (!platform::Succeeded(font->CreateDrawResources())) return nullptr;
    return font;
}

}  // namespace gui
