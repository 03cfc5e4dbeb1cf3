/*
 * Checks what the physics wrappers do with the values they are handed, good and bad. The fixture
 * builds a world with one body and one box at known poses; a table of bad calls then runs against
 * them, each with its log captured, and the poses, mass and space membership are compared with the
 * starting ones. Two further fixture tests follow values that are accepted, to show what is kept
 * and what is normalised. The last test writes a body's state to bytes, reads it back field by
 * field and loads it into a second body.
 */
#include "PhysicsTestSupport.h"

#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "world/BoxGeom.h"
#include "world/GeomTransform.h"
#include "world/RayGeom.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"
#include "world/TriMeshGeom.h"

#include <ode/ode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using physics_test::CaptureLog;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// The physics library aborts the process on each of these; every one must be logged and
// refused instead, leaving what was there before.
class RefusedInputTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may take these poses as
    // given. Density 1 in a 1 x 1 x 1 box gives mass 1, and the two positions differ so that
    // neither object can pass for the other.
    void SetUp() override
    {
        ASSERT_TRUE(body.Create());
        dMass mass;
        ASSERT_TRUE(RigidBody::BoxMass(mass, 1.0f, 1, 1, 1));
        ASSERT_TRUE(body.SetMass(mass));
        body.SetPosition({1, 2, 3});
        ASSERT_TRUE(box.Create(world.GetSpace(), 1, 1, 1));
        box.SetPosition({4, 5, 6});
    }

    // Members are destroyed in reverse order, so the box and the body go before the world they
    // were made in.
    PhysicsWorld world;
    RigidBody body;
    BoxGeom box;
};

// One row of the table: what labels a failure, and attempt hands back the wrapper call's own
// result, where true means the bad value was taken.
struct RefusedCase {
    const char* what;
    std::function<bool(PhysicsWorld&, RigidBody&, BoxGeom&)> attempt;
};

TEST_F(RefusedInputTest, EveryBadValueIsLoggedAndRefused)
{
    const Quaternion zeroQ{0, 0, 0, 0};
    const Quaternion nanQ{NaN, 0, 0, 0};
    // These matrices change only a few elements and rely on a default Matrix4 being the identity.
    // The mirror stays orthonormal, but its determinant is -1, so a check of axis lengths and
    // right angles alone would let it through.
    Matrix4 zeroR;
    zeroR._11 = zeroR._22 = zeroR._33 = 0.0f;
    Matrix4 nanR;
    nanR._11 = NaN;
    Matrix4 mirror;
    mirror._11 = -1.0f;
    // Wrappers declared inside a lambda die when it returns, but b and g are the fixture's own
    // body and box, shared by all the rows. A row that is wrongly accepted can therefore upset
    // later rows and the checks after the loop.
    const RefusedCase cases[] = {
        {"negative radius", [](PhysicsWorld& w, RigidBody&, BoxGeom&) { SphereGeom s; return s.Create(w.GetSpace(), -1.0f); }},
        {"NaN radius", [](PhysicsWorld& w, RigidBody&, BoxGeom&) { SphereGeom s; return s.Create(w.GetSpace(), NaN); }},
        {"negative box length", [](PhysicsWorld& w, RigidBody&, BoxGeom&) { BoxGeom b; return b.Create(w.GetSpace(), 1, -2, 1); }},
        {"infinite box length", [](PhysicsWorld& w, RigidBody&, BoxGeom&) { BoxGeom b; return b.Create(w.GetSpace(), 1, 1, Inf); }},
        {"negative ray length", [](PhysicsWorld& w, RigidBody&, BoxGeom&) { RayGeom r; r.Create(w.GetSpace()); return r.SetLength(-1); }},
        {"zero ray direction", [](PhysicsWorld& w, RigidBody&, BoxGeom&) { RayGeom r; r.Create(w.GetSpace()); return r.Set({0, 0, 0}, {0, 0, 0}); }},
        {"zero density", [](PhysicsWorld&, RigidBody&, BoxGeom&) { dMass m; return RigidBody::SphereMass(m, 0.0f, 1.0f); }},
        {"NaN box mass length", [](PhysicsWorld&, RigidBody&, BoxGeom&) { dMass m; return RigidBody::BoxMass(m, 1.0f, NaN, 1, 1); }},
        {"scaled to zero", [](PhysicsWorld&, RigidBody&, BoxGeom&) { dMass m; RigidBody::SphereMass(m, 1, 1); return RigidBody::ScaleMass(m, 0.0f); }},
        {"zero mass", [](PhysicsWorld&, RigidBody& b, BoxGeom&) { dMass m; dMassSetZero(&m); return b.SetMass(m); }},
        {"NaN mass", [](PhysicsWorld&, RigidBody& b, BoxGeom&) { dMass m; dMassSetSphereTotal(&m, 1, 1); m.mass = NaN; return b.SetMass(m); }},
        {"NaN inertia", [](PhysicsWorld&, RigidBody& b, BoxGeom&) { dMass m; dMassSetSphereTotal(&m, 1, 1); m.I[5] = NaN; return b.SetMass(m); }},
        {"inertia not positive definite", [](PhysicsWorld&, RigidBody& b, BoxGeom&) { dMass m; dMassSetSphereTotal(&m, 1, 1); m.I[10] = -1; return b.SetMass(m); }},
        {"zero body quaternion", [&](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetQuaternion(zeroQ); }},
        {"NaN body quaternion", [&](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetQuaternion(nanQ); }},
        {"zero body rotation", [&](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetRotation(zeroR); }},
        {"NaN body rotation", [&](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetRotation(nanR); }},
        {"mirrored body rotation", [&](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetRotation(mirror); }},
        {"NaN body position", [](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetPosition({NaN, 0, 0}); }},
        {"NaN velocity", [](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetAngularVelocity({0, NaN, 0}); }},
        {"infinite force", [](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.AddForceAtPos({Inf, 0, 0}, {0, 0, 0}); }},
        {"received state with zero quaternion", [&](PhysicsWorld&, RigidBody& b, BoxGeom&) { return b.SetState({9, 9, 9}, zeroQ, {}, {}); }},
        {"zero geom quaternion", [&](PhysicsWorld&, RigidBody&, BoxGeom& g) { return g.SetQuaternion(zeroQ); }},
        {"NaN geom rotation", [&](PhysicsWorld&, RigidBody&, BoxGeom& g) { return g.SetRotation(nanR); }},
        {"NaN geom position", [](PhysicsWorld&, RigidBody&, BoxGeom& g) { return g.SetPosition({0, NaN, 0}); }},
        {"geom added to a space twice", [](PhysicsWorld& w, RigidBody&, BoxGeom& g) { return w.GetSpace()->Add(g); }},
        {"geom added to a second space", [](PhysicsWorld& w, RigidBody&, BoxGeom& g) { Space other; other.CreateSimple(w.GetSpace()); return other.Add(g); }},
        {"removed from a space it is not in", [](PhysicsWorld&, RigidBody&, BoxGeom& g) { Space other; other.CreateSimple(nullptr); return other.Remove(g); }},
        {"transform child in a space", [](PhysicsWorld& w, RigidBody&, BoxGeom& g) { GeomTransform t; return t.Create(w.GetSpace(), &g); }},
        {"transform child added to a space", [](PhysicsWorld& w, RigidBody&, BoxGeom&) {
             // The raw pointer has to be taken before the move, which leaves child null. The
             // transform t is still alive when Add is called, so c still points at the sphere.
             GeomTransform t; auto child = std::make_unique<SphereGeom>(); child->Create(nullptr, 1);
             SphereGeom* c = child.get(); t.Create(w.GetSpace(), std::move(child)); return w.GetSpace()->Add(*c); }},
        {"empty mesh", [](PhysicsWorld& w, RigidBody&, BoxGeom&) {
             // The arrays are real and hold one vertex; it is the index count of 0 that leaves no
             // triangle.
             const float v[3] = {}; const std::uint32_t i[3] = {}; TriMeshGeom m; return m.Create(w.GetSpace(), v, 12, 1, i, 0, 12); }},
        {"mesh index past the last vertex", [](PhysicsWorld& w, RigidBody&, BoxGeom&) {
             // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
             const float v[9] = {}; const std::uint32_t i[3] = {0, 1, 3}; TriMeshGeom m; return m.Create(w.GetSpace(), v, 12, 3, i, 3, 12); }},
        {"mesh of part of a triangle", [](PhysicsWorld& w, RigidBody&, BoxGeom&) {
             // All four indices are in range; only the count is bad, being one triangle and one
             // index left over.
             const float v[9] = {}; const std::uint32_t i[4] = {0, 1, 2, 0}; TriMeshGeom m; return m.Create(w.GetSpace(), v, 12, 3, i, 4, 12); }},
        {"mesh vertex NaN", [](PhysicsWorld& w, RigidBody&, BoxGeom&) {
             // Element 7 is the y of vertex 2 (2 * 3 + 1), so the check has to reach the last
             // vertex and look beyond its x.
             const float v[9] = {0, 0, 0, 1, 0, 0, 0, NaN, 1}; const std::uint32_t i[3] = {0, 1, 2}; TriMeshGeom m; return m.Create(w.GetSpace(), v, 12, 3, i, 3, 12); }},
    };

    for (const RefusedCase& c : cases) {
        // Starts as true so that only a false returned by the attempt can pass. EXPECT rather than
        // ASSERT lets the remaining rows run after a failure.
        bool accepted = true;
        const std::string log = CaptureLog([&] { accepted = c.attempt(world, body, box); });
        EXPECT_FALSE(accepted) << c.what;
        EXPECT_NE(log.find("ERROR: "), std::string::npos) << c.what << " was not logged";
    }

    // Nothing that was there before was lost, and the world still steps.
    EXPECT_EQ(body.GetPosition(), Vector3(1, 2, 3));
    // SetUp never turns the body, so it must still be unturned. The refused SetState also carried
    // the position (9, 9, 9), so the position check above shows that a record is refused whole,
    // not applied up to its bad field.
    EXPECT_EQ(body.GetQuaternion(), IdentityQuaternion);
    EXPECT_NEAR(body.GetMass().mass, 1.0, 1e-9);
    EXPECT_EQ(box.GetPosition(), Vector3(4, 5, 6));
    // The refused adds, the refused removal and the failed transform must not have taken the box
    // out of its space.
    EXPECT_TRUE(world.GetSpace()->Contains(box));
    world.StepFrame(16);
}

TEST_F(RefusedInputTest, AnOffCentreMassTurnsAboutTheBodyOrigin)
{
    // A car's chassis mass is made of shapes placed around its origin; the body keeps the
    // inertia about the origin and its centre there.
    dMass mass;
    ASSERT_TRUE(RigidBody::BoxMass(mass, 1.0f, 2, 1, 4));
    // The box has mass 1 * 2 * 1 * 4 = 8 and inertia 8 / 12 * (1 + 16) = 11.33 about its own x
    // axis. Moving it 0.5 up adds 8 * 0.25 = 2, giving 13.33 about the origin. I[0] must be read
    // after this move, as that larger value is the one the body has to keep.
    dMassTranslate(&mass, 0, 0.5, 0);
    const double inertiaXX = mass.I[0];
    ASSERT_TRUE(body.SetMass(mass));
    const dMass kept = body.GetMass();
    EXPECT_EQ(kept.c[1], 0.0);
    EXPECT_DOUBLE_EQ(kept.I[0], inertiaXX);
    EXPECT_DOUBLE_EQ(kept.mass, 8.0);
}

TEST_F(RefusedInputTest, AcceptedPosesAreNormalisedOnTheirWay)
{
    // The first component is w, so this is the identity at length 2; dividing by the length gives
    // exactly (1, 0, 0, 0).
    EXPECT_TRUE(body.SetQuaternion({2, 0, 0, 0}));
    EXPECT_EQ(body.GetQuaternion(), IdentityQuaternion);
    Matrix4 r;
    r.SetBasis({1, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(box.SetRotation(r));
    const Matrix4 back = box.GetRotation();
    // These two elements face each other across the diagonal and have opposite signs in a turn
    // about y, so comparing both catches a matrix handed back transposed.
    EXPECT_NEAR(back(0, 2), r(0, 2), 1e-6f);
    EXPECT_NEAR(back(2, 0), r(2, 0), 1e-6f);
    // A wrapper that holds no geom or body does nothing and reports so.
    SphereGeom none;
    RigidBody notCreated;
    EXPECT_FALSE(none.SetPosition({1, 1, 1}));
    EXPECT_FALSE(notCreated.SetPosition({1, 1, 1}));
    EXPECT_EQ(none.GetPosition(), ZeroVector);
}

// The record is position, orientation, angular velocity, then linear velocity: 3 + 4 + 3 + 3 = 13
// floats of 4 bytes, 52 in all. The reads below must keep that order.
TEST(BodyStateRecordTest, FiftyTwoBytesOfBigEndianFloats)
{
    PhysicsWorld world;
    RigidBody body;
    ASSERT_TRUE(body.Create());
    const Quaternion q = QuaternionNormalize({0.5f, 0.5f, -0.5f, 0.5f});
    ASSERT_TRUE(body.SetState({1.5f, -2.25f, 1e6f}, q, {0.1f, 0.2f, 0.3f}, {-4, 5, -6}));

    ByteStreamWriter writer;
    body.Write(writer);
    ASSERT_EQ(writer.Size(), RigidBody::StateRecordSize);
    ASSERT_EQ(writer.Size(), 52u);
    // 1.5f is 0x3FC00000, written high byte first.
    EXPECT_EQ(writer.Data()[0], 0x3F);
    EXPECT_EQ(writer.Data()[1], 0xC0);

    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    Vector3 position, angular, linear;
    Quaternion orientation;
    ASSERT_TRUE(ReadVector3(reader, position));
    ASSERT_TRUE(ReadQuaternion(reader, orientation));
    ASSERT_TRUE(ReadVector3(reader, angular));
    ASSERT_TRUE(ReadVector3(reader, linear));
    // Nothing left over means the four reads account for the whole record.
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(position, Vector3(1.5f, -2.25f, 1e6f));
    // The orientation gets a tolerance because normalising may shift its last digits, while the
    // vectors must come back exactly.
    EXPECT_NEAR(orientation.w, q.w, 1e-6f);
    EXPECT_NEAR(orientation.z, q.z, 1e-6f);
    EXPECT_EQ(angular, Vector3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(linear, Vector3(-4, 5, -6));

    // The record read back is accepted whole by another body.
    RigidBody copy;
    ASSERT_TRUE(copy.Create());
    ASSERT_TRUE(copy.SetState(position, orientation, angular, linear));
    EXPECT_EQ(copy.GetPosition(), body.GetPosition());

    // A body not created still writes a whole record: at the origin, unturned, at rest.
    RigidBody none;
    ByteStreamWriter empty;
    none.Write(empty);
    ASSERT_EQ(empty.Size(), 52u);
    ByteStreamReader emptyReader(empty.Data(), 52);
    // position and orientation still hold the first record's values, so the checks below pass only
    // if these reads replace them.
    ASSERT_TRUE(ReadVector3(emptyReader, position));
    ASSERT_TRUE(ReadQuaternion(emptyReader, orientation));
    EXPECT_EQ(position, ZeroVector);
    EXPECT_EQ(orientation, IdentityQuaternion);
}

}  // namespace
