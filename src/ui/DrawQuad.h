#pragma once

#include <cstdint>
#include <memory>

class Font;

namespace gui {

// One rectangle as a strip of two triangles with the current texture and render state:
// (left, top), (right, top), (left, bottom), (right, bottom), z 0, the colour, texture
// coordinates (0, 0), (1, 0), (0, 1), (1, 1). The caller sets the texture (or none) and the
// vertex format (position, diffuse, one texture set) first. Nothing without a device.
void DrawQuad(float left, float right, float top, float bottom, uint32_t color);

// The vertex format DrawQuad's vertices have.
uint32_t QuadVertexFormat();

// A font with its glyph texture and draw resources made on the graphics device; null when
// there is no device or the glyphs cannot be made.
std::unique_ptr<Font> CreateInterfaceFont(const char* faceName, int points, uint32_t flags);

}  // namespace gui
