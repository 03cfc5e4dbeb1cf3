#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/Singleton.h"

class BEntity;
class ParticleEmitter;
class ParticleRenderer;
struct EmissionRecord;
struct EmitterRecord;

// The one object through which the game makes particles: the registry of particle renderers (a
// list in registration order and a map from name to index) and the emitters, which it owns. The
// in-game and editor states update it once a frame with the game clock's frame time; the scene
// drawing renders it.
class ParticleSystem : public Singleton<ParticleSystem> {
public:
    ParticleSystem();
    ~ParticleSystem();

    // Registers the renderer under the name and returns its index (the number of renderers
    // before it). A null renderer or a name already registered is refused with 0, and the
    // renderer stays with the caller.
    template <class R>
    std::int32_t RegisterRenderer(std::string_view name, std::unique_ptr<R>&& renderer)
    {
        static_assert(std::is_base_of_v<ParticleRenderer, R>, "only particle renderers can be registered");
        // Taken over only once accepted, so a refusal leaves the caller's pointer as it was.
        if (!renderer || IsRegistered(name)) return 0;
        return Append(name, std::unique_ptr<ParticleRenderer>(std::move(renderer)));
    }
    // The index registered under the name; 0 when there is none.
    std::int32_t FindRenderer(std::string_view name) const;
    // Deletes every renderer with its particles and device resources; the registry is empty.
    void ClearRenderers();

    // Takes ownership of the emitter (null is ignored).
    void AddEmitter(std::unique_ptr<ParticleEmitter> emitter);
    // One emitter for each emitter point of a model, attached to the owner at the point's offset
    // and direction: smoke, flare, scrap or spark by the point's kind (other kinds make none),
    // endless, emitting at the point's interval. Returns how many were added.
    std::size_t AddModelEmitters(const std::vector<EmitterRecord>& points, BEntity* owner);

    // Hands the record and count to the renderer at the index; an index past the registry (-1 of
    // a renderer not registered yet included) does nothing.
    void Emit(std::uint32_t index, const EmissionRecord* params, std::uint32_t count);

    // Every renderer's Update in registration order, then every emitter's.
    void Update(float dt);
    void UpdateEmitters(float dt);
    void Render();
    // Every renderer drops its particles and every emitter is deleted; the renderers stay.
    void Clear();

    std::size_t RendererCount() const { return m_renderers.size(); }
    ParticleRenderer* GetRenderer(std::size_t index) const
    {
        return index < m_renderers.size() ? m_renderers[index].get() : nullptr;
    }
    std::size_t EmitterCount() const { return m_emitters.size(); }
    ParticleEmitter* GetEmitter(std::size_t index) const
    {
        return index < m_emitters.size() ? m_emitters[index].get() : nullptr;
    }

private:
    bool IsRegistered(std::string_view name) const;
    std::int32_t Append(std::string_view name, std::unique_ptr<ParticleRenderer> renderer);

    std::map<std::string, std::int32_t, std::less<>> m_rendererNames;
    std::vector<std::unique_ptr<ParticleRenderer>> m_renderers;
    std::vector<std::unique_ptr<ParticleEmitter>> m_emitters;
};

// The particle system, or null while none exists.
ParticleSystem* GetParticleSystem();
