// The projectile record over arbitrary bytes, as a client receives it: a record that reads names
// a kind that exists and finite numbers, becomes a copy of its kind's prototype, launches (the
// kinds that need no model) into a live world, steps, and writes back the same record.
#include "fuzz/support/FuzzSupport.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "world/OdeConvert.h"
#include "world/PhysicsWorld.h"
#include "world/Projectile.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
constexpr std::size_t RecordSize = 1 + 3 * 12 + 4;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static PhysicsWorld world;

    Projectile shot;
    ByteStreamReader reader(data, static_cast<std::uint32_t>(size));
    try {
        shot.Read(reader);
    } catch (const std::underflow_error&) {
        FUZZ_CHECK(size < RecordSize && shot.GetKind() == -1 && shot.GetPosition() == ZeroVector);
        return 0;
    }
    if (!reader.Ok()) {
        FUZZ_CHECK(shot.GetKind() == -1 && shot.GetPosition() == ZeroVector && shot.GetSpeed() == 0.0f);
        return 0;
    }
    FUZZ_CHECK(reader.Position() == RecordSize);
    const ProjectilePrototype* prototype = FindProjectilePrototype(shot.GetKind());
    FUZZ_CHECK(prototype != nullptr);
    FUZZ_CHECK(odeconv::IsFinite(shot.GetPosition()) && odeconv::IsFinite(shot.GetDirection()) &&
               odeconv::IsFinite(shot.GetUp()) && std::isfinite(shot.GetSpeed()));

    ByteStreamWriter before;
    shot.Write(before);
    FUZZ_CHECK(before.Size() == RecordSize && std::memcmp(before.Data(), data, RecordSize) == 0);

    shot.CopyPrototype(*prototype);
    const std::int32_t kind = shot.GetKind();
    if (kind == KindBullet || shot.IsExplosion()) {
        shot.Spawn();
        world.StepFrame(16.0);
        shot.UpdateRemoteFor(16.0f);
    }
    return 0;
}
