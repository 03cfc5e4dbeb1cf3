#pragma once

#include <cstdint>

struct EmissionParams;

// Something that makes particles at a steady rate for a while: every update turns the elapsed
// time into a count of new particles for its renderer, one per interval on average whatever the
// frame rate. The particle system owns every emitter handed to it and removes it when its
// lifetime runs out.
class ParticleEmitter {
public:
    // Intervals at or below this make nothing.
    static constexpr float kSilentInterval = 1e-10f;
    // The most particles one update makes. Intervals far below the frame time (a burst sized from
    // a nearly zero frame, a long first frame) would otherwise ask for millions at once; the
    // backlog beyond this is dropped rather than carried into later frames.
    static constexpr std::uint32_t kMaxParticlesPerUpdate = 128;

    ParticleEmitter(float lifetime, float interval);
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;
    virtual ~ParticleEmitter() = default;

    // Adds dt (ms) to the accumulator and emits one particle for every whole interval in it.
    virtual void Update(float dt);
    virtual void Emit(std::uint32_t count) = 0;
    virtual EmissionParams* GetParams() = 0;

    std::int32_t GetRendererIndex() const { return m_rendererIndex; }
    void SetRendererIndex(std::int32_t index) { m_rendererIndex = index; }
    float GetAccumulator() const { return m_accumulator; }
    // Milliseconds left; kEndlessLife or less never runs out.
    float GetLifetime() const { return m_lifetime; }
    void SetLifetime(float lifetime) { m_lifetime = lifetime; }
    float GetInterval() const { return m_interval; }
    void SetInterval(float interval) { m_interval = interval; }

protected:
    std::int32_t m_rendererIndex = -1;
    float m_accumulator = 0.0f;
    float m_lifetime;
    float m_interval;
};
