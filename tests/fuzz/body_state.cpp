// The body-state record over arbitrary bytes, as a client receives it: a record that reads is
// applied to a live rigid body, the world steps, and the body's own record reads back valid.
#include "fuzz/support/BodyStateChecks.h"
#include "fuzz/support/FuzzSupport.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "world/PhysicsWorld.h"
#include "world/RigidBody.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static PhysicsWorld world;
    static RigidBody body;
    static const bool created = body.Create();
    FUZZ_CHECK(created);

    ByteStreamReader reader(data, static_cast<std::uint32_t>(size));
    BodyState state;
    const BodyState before = state;
    try {
        state.Read(reader);
    } catch (const std::underflow_error&) {
        FUZZ_CHECK(size < BodyState::RecordSize && fuzz::SameState(state, before));
        return 0;
    }
    if (!reader.Ok()) {
        FUZZ_CHECK(fuzz::SameState(state, before));
        return 0;
    }
    FUZZ_CHECK(reader.Position() == BodyState::RecordSize && state.IsValid());

    FUZZ_CHECK(body.SetState(state.position, state.orientation, state.angularVelocity, state.linearVelocity));
    body.Enable();
    world.Step();

    ByteStreamWriter writer;
    body.Write(writer);
    FUZZ_CHECK(writer.Size() == RigidBody::StateRecordSize);
    ByteStreamReader back(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    BodyState echoed;
    echoed.Read(back);
    // The stepped body is still one the next snapshot can carry.
    FUZZ_CHECK(back.Ok() && echoed.IsValid());
    // Put back at rest for the next input.
    body.SetState(Vector3{}, Quaternion{}, Vector3{}, Vector3{});
    return 0;
}
