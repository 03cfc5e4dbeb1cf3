/*
 * Turns elapsed time into whole particles and carries the remainder over to the next update.
 */
#include "render/ParticleEmitter.h"

#include <cmath>

ParticleEmitter::ParticleEmitter(float lifetime, float interval) : m_lifetime(lifetime), m_interval(interval)
{
}

void ParticleEmitter::Update(float dt)
{
    // Written so that a NaN interval counts as silent too.
    if (!(m_interval > kSilentInterval)) return;
    if (std::isfinite(dt)) m_accumulator += dt;
    const double whole = std::floor(double(m_accumulator) / double(m_interval));
    std::uint32_t count = 0;
    // Compared before the cast, since a huge quotient would not fit the integer.
    if (whole >= double(kMaxParticlesPerUpdate)) {
        count = kMaxParticlesPerUpdate;
        m_accumulator = std::fmod(m_accumulator, m_interval);
    } else if (whole >= 1.0) {
        count = static_cast<std::uint32_t>(whole);
        // With an interval of 10, an accumulator of 23 emits 2 and keeps 3.
        m_accumulator -= float(count) * m_interval;
    }
    if (!std::isfinite(m_accumulator) || m_accumulator < 0.0f) m_accumulator = 0.0f;
    Emit(count);
}
