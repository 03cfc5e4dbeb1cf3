// The crate and prop records of the host's snapshots over arbitrary bytes (the first byte picks
// which): a record is taken whole, with a kind the game has, a model named plainly and numbers
// the physics can hold, or refused whole, leaving the entity as it was.
#include "fuzz/support/FuzzSupport.h"
#include "math/ByteStreamReader.h"
#include "render/FileRecords.h"
#include "world/Crate.h"
#include "world/PhysicsWorld.h"
#include "world/Prop.h"
#include "world/RigidBody.h"

#include <stdexcept>

namespace {

void ReadCrate(ByteStreamReader& reader)
{
    Crate crate;
    crate.SetKind(Crate::KindItem);
    crate.SetPosition({1, 2, 3});
    try {
        crate.Read(reader);
    } catch (const std::underflow_error&) {
        FUZZ_CHECK(crate.GetKind() == Crate::KindItem && crate.GetPosition() == (Vector3{1, 2, 3}));
        return;
    }
    if (!reader.Ok()) {
        FUZZ_CHECK(crate.GetKind() == Crate::KindItem && crate.GetPosition() == (Vector3{1, 2, 3}));
        return;
    }
    FUZZ_CHECK(CratePrototypes::Row(crate.GetKind()) != nullptr && crate.GetKind() <= Crate::KindItem);
    FUZZ_CHECK(IsSanePosition(crate.GetPosition()));
}

void ReadProp(ByteStreamReader& reader)
{
    static PhysicsWorld world;
    static RigidBody body;
    static const bool created = body.Create();
    FUZZ_CHECK(created);

    Prop prop;
    bool refused = false;
    try {
        prop.Read(reader);
        refused = !reader.Ok();
    } catch (const std::underflow_error&) {
        refused = true;
    }
    if (refused) {
        FUZZ_CHECK(prop.GetModelName().empty() && prop.GetMass() == 0.0f && prop.GetKind() == Prop::KindInert);
        return;
    }
    FUZZ_CHECK(Prop::IsKnownKind(prop.GetKind()) && Prop::IsPlainModelName(prop.GetModelName()));
    FUZZ_CHECK(IsSaneMass(prop.GetMass()));
    const BodyState& state = prop.GetReceivedState();
    FUZZ_CHECK(state.IsValid() && IsSanePosition(state.position));
    // What a spawned copy does with it: the body takes it, and the world steps on.
    FUZZ_CHECK(body.SetState(state.position, state.orientation, state.angularVelocity, state.linearVelocity));
    body.Enable();
    world.StepFrame(16.0);
    body.SetState(Vector3{}, Quaternion{}, Vector3{}, Vector3{});
    prop.ApplyNetworkState();
    FUZZ_CHECK(prop.GetPosition() == state.position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    ByteStreamReader reader(data + 1, static_cast<std::uint32_t>(size - 1));
    if (data[0] & 1)
        ReadCrate(reader);
    else
        ReadProp(reader);
    return 0;
}
