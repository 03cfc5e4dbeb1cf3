/*
 * Holds the renderers and emitters and runs them each frame. A renderer is known by its position
 * in the list, which Append hands out and the name map stores; renderers leave only all together,
 * so an index holds until ClearRenderers. Emitters have no fixed place: UpdateEmitters fills the
 * gap of a spent one with the last.
 */
#include "render/ParticleSystem.h"

#include <utility>

#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"
#include "render/FlareEmitter.h"
#include "render/ParticleEmitter.h"
#include "render/ModelFile.h"
#include "render/ParticleRenderer.h"
#include "render/ScrapEmitter.h"
#include "render/SmokeEmitter.h"
#include "render/SparkEmitter.h"

ParticleSystem* GetParticleSystem()
{
    return ParticleSystem::Instance();
}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem()
{
    // Emitters first: they only point at renderers by index, but the renderers' particles and
    // device resources go with the renderers.
    m_emitters.clear();
    ClearRenderers();
}

bool ParticleSystem::IsRegistered(std::string_view name) const
{
    return m_rendererNames.find(name) != m_rendererNames.end();
}

std::int32_t ParticleSystem::Append(std::string_view name, std::unique_ptr<ParticleRenderer> renderer)
{
    const auto index = static_cast<std::int32_t>(m_renderers.size());
    // An existing entry would be kept as it is, so the name must be new; RegisterRenderer checks
    // that first.
    m_rendererNames.emplace(std::string(name), index);
    m_renderers.push_back(std::move(renderer));
    return index;
}

std::int32_t ParticleSystem::FindRenderer(std::string_view name) const
{
    const auto it = m_rendererNames.find(name);
    // 0 is also the index of the first renderer, so the result alone does not tell whether the
    // name was found.
    return it == m_rendererNames.end() ? 0 : it->second;
}

void ParticleSystem::ClearRenderers()
{
    m_renderers.clear();
    m_rendererNames.clear();
}

void ParticleSystem::AddEmitter(std::unique_ptr<ParticleEmitter> emitter)
{
    if (emitter) m_emitters.push_back(std::move(emitter));
}

std::size_t ParticleSystem::AddModelEmitters(const std::vector<EmitterRecord>& points, BEntity* owner)
{
    std::size_t added = 0;
    for (const EmitterRecord& point : points) {
        std::unique_ptr<DirectedEmitter> emitter;
        switch (point.kind) {
        case 0: emitter = std::make_unique<SmokeEmitter>(); break;
        case 1: emitter = std::make_unique<FlareEmitter>(); break;
        case 2: emitter = std::make_unique<ScrapEmitter>(); break;
        case 3: emitter = std::make_unique<SparkEmitter>(); break;
        // Goes on to the next point, so nothing is added or counted for this one.
        default: continue;
        }
        EmissionParams* params = emitter->GetParams();
        params->localOffset = point.offset;
        params->localDirection = point.direction;
        params->speedMin = point.speedMin;
        params->speedRange = point.speedRange;
        params->spread = point.spread;
        params->lifeMin = point.life;
        emitter->SetLifetime(kEndlessLife);
        emitter->SetInterval(point.interval);
        emitter->SetOwner(owner);
        AddEmitter(std::move(emitter));
        ++added;
    }
    return added;
}

void ParticleSystem::Emit(std::uint32_t index, const EmissionRecord* params, std::uint32_t count)
{
    if (index < m_renderers.size()) m_renderers[index]->Emit(params, count);
}

void ParticleSystem::Update(float dt)
{
    // Renderers go first, so a particle made by an emitter in this call is first advanced in the
    // next one.
    for (const auto& renderer : m_renderers)
        renderer->Update(dt);
    UpdateEmitters(dt);
}

void ParticleSystem::UpdateEmitters(float dt)
{
    for (std::size_t i = m_emitters.size(); i-- > 0;) {
        // Refers to the emitter itself, not to its slot, so it stays valid if the list grows
        // during the update.
        ParticleEmitter& e = *m_emitters[i];
        const float lifetime = e.GetLifetime();
        if (IsEndlessLife(lifetime)) {
            e.Update(dt);
        } else if (lifetime > 0.0f) {
            // The full dt is passed even when less is left: 10 ms left and a dt of 16 end at -6.
            e.Update(dt);
            // Read after the update: an emitter whose owner went away in it ends at -dt.
            e.SetLifetime(e.GetLifetime() - dt);
        } else {
            std::unique_ptr<ParticleEmitter> spent = std::move(m_emitters[i]);
            // With 5 emitters and i at 1, the one in slot 4 moves into slot 1; going backwards,
            // the loop has already passed slot 4. The spent emitter is destroyed at the end of the
            // block, when the list is whole again.
            if (i + 1 != m_emitters.size()) m_emitters[i] = std::move(m_emitters.back());
            m_emitters.pop_back();
        }
    }
}

void ParticleSystem::Render()
{
    for (const auto& renderer : m_renderers)
        renderer->Render();
}

void ParticleSystem::Clear()
{
    for (const auto& renderer : m_renderers)
        renderer->Clear();
    m_emitters.clear();
}
