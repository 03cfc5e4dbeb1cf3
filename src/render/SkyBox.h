#pragma once

#include <memory>
#include <string_view>

#include "math/Vector3.h"
#include "render/EffectHandle.h"
#include "render/TextureHandle.h"
#include "render/VertexBuffer.h"

// The sky: a unit cube around the eye drawn first in the frame with the "skybox" effect and a cube
// texture. The cube mesh is built once per device.
class SkyBox {
public:
    SkyBox() = default;
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // Loads the cube texture (one level), finds the effect and builds the mesh; every step is
    // tried, and the result is true only when all three succeed.
    bool Load(std::string_view textureName, std::string_view effectName);
    bool BuildMesh();
    // Draws the cube around the eye; false, drawing nothing, without the mesh or the effect.
    bool Render(const Vector3& eye);

    // The mesh buffers only (they go with the device).
    void ReleaseMesh();
    // Mesh, texture and effect.
    void Release();

    EffectHandle& GetEffect() { return m_effect; }
    TextureHandle& GetTexture() { return m_texture; }
    bool HasMesh() const { return m_vertices && m_indices; }

    struct SkyVertex {
        Vector3 position;
        Vector3 texCoord;
    };
    static constexpr uint32_t kFvf = 0x10102;  // position and one three-component texture set

private:
    EffectHandle m_effect;
    TextureHandle m_texture;
    std::unique_ptr<VertexBuffer> m_vertices;
    std::unique_ptr<VertexBuffer> m_indices;
};
