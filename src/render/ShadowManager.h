#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/Singleton.h"
#include "math/Matrix4.h"
#include "platform/gfx/Effect.h"
#include "render/EffectHandle.h"
#include "render/VertexBuffer.h"

class Model;

// A model drawn this frame, with the world matrix it was drawn with.
struct ShadowCaster {
    const Model* model = nullptr;
    Matrix4 world;
};

// Stencil shadows. The scene queues every entity it draws as a caster; Render then draws each
// caster's volume in every pass of "shadowgraphics", which counts in the stencil buffer where the
// volumes cover the scene, and one quad over the whole screen with "shadowdraw", which darkens
// what the count marks. Off when the graphics setting "enableshadows" is: nothing is queued or
// drawn then, while every model still builds its volume.
class ShadowManager : public Singleton<ShadowManager> {
public:
    static constexpr std::uint32_t kDefaultCapacity = 20000;

    ShadowManager();
    ~ShadowManager();

    // Takes the enabled flag from the graphics settings and, when on, makes the screen quad, finds
    // the effects and keeps a volume vertex buffer of capacity vertices. Buffers made by an earlier
    // call are released first. False, logged, when a buffer cannot be made or filled. Without a
    // graphics device there is nothing to shade: shadows stay off and the result is true.
    bool Init(std::uint32_t capacity);
    // Releases the buffers and forgets the effects and the queue (the device is going away); the
    // enabled flag stays.
    void Release();

    void ResetQueue();
    // Queues a caster when shadows are on and ready.
    void QueueCaster(const Matrix4& world, const Model* model);
    // Forgets every queued caster of a model that is going away.
    void ForgetCaster(const Model* model);
    // Draws the queued volumes into the stencil buffer, empties the queue and darkens the shadowed
    // pixels. Nothing when shadows are off or not ready.
    void Render();

    bool IsEnabled() const { return m_enabled; }
    // Init succeeded with shadows on, and Release has not run since.
    bool IsReady() const { return m_ready; }
    const std::vector<ShadowCaster>& Queue() const { return m_queue; }
    std::uint32_t Capacity() const { return m_capacity; }
    const VertexBuffer* QuadBuffer() const { return m_quad.get(); }
    const VertexBuffer* VolumeBuffer() const { return m_volume.get(); }

private:
    void DrawCaster(const ShadowCaster& caster);
    void ForgetEffects();

    std::unique_ptr<VertexBuffer> m_quad;
    EffectHandle m_prepareEffect;
    EffectHandle m_shadowEffect;
    EffectHandle m_graphicsEffect;
    EffectHandle m_drawEffect;
    platform::gfx::ParamHandle m_shadowColor = platform::gfx::kNoParam;
    std::vector<ShadowCaster> m_queue;
    // Emptied with the queue; nothing fills it.
    std::vector<std::uint16_t> m_indexList;
    std::uint32_t m_capacity = 0;
    std::unique_ptr<VertexBuffer> m_volume;
    bool m_enabled = true;
    bool m_ready = false;
};
