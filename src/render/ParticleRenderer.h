#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "math/Vector3.h"
#include "render/EmissionParams.h"

// A renderer owns one kind of particle: emitters hand it a record and a count, the particle
// system advances it every frame with the game clock's frame time (milliseconds) and draws it
// during the scene.
class ParticleRenderer {
public:
    ParticleRenderer() = default;
    ParticleRenderer(const ParticleRenderer&) = delete;
    ParticleRenderer& operator=(const ParticleRenderer&) = delete;
    virtual ~ParticleRenderer() = default;

    virtual void Render() = 0;
    virtual void Update(float dt) = 0;
    // Makes count new particles from the record; a record of another renderer's kind makes none.
    virtual void Emit(const EmissionRecord* params, std::uint32_t count) = 0;
    // Drops every particle.
    virtual void Clear() = 0;
    virtual std::size_t ParticleCount() const = 0;

    // The direction of a new particle: the cone axis turned by two random angles across the
    // spread (about x, then y).
    static Vector3 EmissionDirection(const Vector3& axis, float spread);

protected:
    // count new particles at the end of the list, each set up by init from the record; a record
    // that is not a Record makes none.
    template <typename Record, typename List, typename Init>
    static void EmitInto(List& list, const EmissionRecord* record, std::uint32_t count, Init init)
    {
        const auto* params = dynamic_cast<const Record*>(record);
        if (!params || count == 0) return;
        const std::size_t first = list.size();
        list.resize(first + count);
        for (std::size_t i = first; i < list.size(); ++i) init(*params, list[i]);
    }

    // The lifetime rule every renderer follows, from the last particle to the first: an endless
    // particle is advanced; a living one is advanced and then ages by dt; a spent one is removed,
    // the last particle taking its place (so no list is ever compacted). onRemove is told before a
    // particle goes.
    template <typename List, typename LifeOf, typename Advance, typename OnRemove>
    static void ApplyLifetimes(List& list, float dt, LifeOf lifeOf, Advance advance, OnRemove onRemove)
    {
        for (std::size_t i = list.size(); i-- > 0;) {
            float& life = lifeOf(list[i]);
            if (IsEndlessLife(life)) {
                advance(list[i]);
            } else if (life > 0.0f) {
                advance(list[i]);
                life -= dt;
            } else {
                onRemove(list[i]);
                if (i + 1 != list.size()) list[i] = std::move(list.back());
                list.pop_back();
            }
        }
    }
};
