/*
 * Checks the entity base and the data entities are built from: orientation matrix, model,
 * collision geom and the records that carry body states over a byte stream. The record tests write
 * bytes, read them back and check both the values and the state of the reader. Bad values mark the
 * reader as failed without a throw, while too few bytes throw; either way the target keeps what it
 * held. The model tests load small model files written to a temporary folder, and the geom tests
 * turn bounding volumes into spheres and boxes.
 */
#include "EntityTestSupport.h"

#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ModelManager.h"
#include "render/TestModels.h"
#include "support/GfxTestWindow.h"
#include "world/BodyState.h"
#include "world/BodyStateSet.h"
#include "world/BoxGeom.h"
#include "world/CreateGeomForModel.h"
#include "world/PhysicsWorld.h"
#include "world/RigidBody.h"
#include "world/Space.h"
#include "world/SphereGeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace entity_test;

namespace {

// Every ordered comparison with NaN is false, so a check such as "size <= 0" alone lets it
// through. That is why it appears beside the zero and negative cases below.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Captures the log for the test's lifetime.
class LogCapture {
public:
    LogCapture() { qlog::SetLogStream(&m_log); }
    // Sets the stream to null instead of restoring an earlier one, so captures must not overlap:
    // when an inner one ends, the outer one gets no more text.
    ~LogCapture() { qlog::SetLogStream(nullptr); }
    std::string Text() const { return m_log.str(); }
    bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    std::ostringstream m_log;
};

void ExpectSameState(const BodyState& a, const BodyState& b)
{
    // The comparisons are exact, because the states compared here must be untouched, not merely
    // close. EXPECT lets all four fields report.
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.angularVelocity, b.angularVelocity);
    EXPECT_EQ(a.linearVelocity, b.linearVelocity);
}

// ---- the entity base ----

TEST(BEntityTest, NewEntityStartsAtRestWithIdentityAndNothingAttached)
{
    // Built on the stack with no entity manager in place: the base needs neither a pool nor an id.
    TestCrate crate;
    EXPECT_EQ(crate.GetType(), NetObject::TypeCrate);
    EXPECT_EQ(crate.GetId(), BEntity::NoId);
    EXPECT_EQ(crate.GetPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(crate.GetDirection(), Vector3(0, 0, 1));
    EXPECT_EQ(crate.GetUp(), Vector3(0, 1, 0));
    EXPECT_EQ(crate.GetMatrix(), IdentityMatrix);
    EXPECT_EQ(crate.GetGeom(), nullptr);
    EXPECT_EQ(crate.GetModel(), nullptr);
    EXPECT_EQ(crate.GetHitSoundTimer(), 0.0f);
    EXPECT_FALSE(crate.IsRefreshed());
    EXPECT_FALSE(crate.IsRemovalPending());

    // The basis of direction +z and up +y is the identity, so the matrix stays the same and only
    // the call count shows that it was set.
    crate.UpdateMatrix();
    EXPECT_EQ(crate.GetMatrix(), IdentityMatrix);
    EXPECT_EQ(crate.setMatrixCalls, 1);  // through the kind's own SetMatrix
}

TEST(BEntityTest, UpdateMatrixBuildsTheBasisOfDirectionAndUp)
{
    TestCrate crate;
    crate.SetPosition({5, 6, 7});
    crate.SetDirection({1, 0, 0});
    crate.SetUp({0, 1, 0});
    crate.UpdateMatrix();
    const Matrix4& m = crate.GetMatrix();
    // Forward is the third column, up the second; no translation.
    EXPECT_FLOAT_EQ(m._13, 1.0f);
    EXPECT_FLOAT_EQ(m._22, 1.0f);
    // Right is up cross forward, (0,1,0) x (1,0,0) = (0,0,-1). It fills the first column, so its z
    // lands in _31.
    EXPECT_FLOAT_EQ(m._31, -1.0f);
    EXPECT_EQ(m._41, 0.0f);
    EXPECT_EQ(crate.GetPosition(), Vector3(5, 6, 7));

    // A direction along up makes no basis: the identity, never NaN.
    crate.SetDirection({0, 1, 0});
    crate.UpdateMatrix();
    EXPECT_EQ(crate.GetMatrix(), IdentityMatrix);
}

TEST(BEntityTest, OwnsItsGeom)
{
    auto sphere = std::make_unique<SphereGeom>();
    ASSERT_TRUE(sphere->Create(nullptr, 1.0f));
    // Kept only to compare addresses. The entity owns the sphere after the move, so raw must not
    // be read through once the geom is replaced.
    Geom* raw = sphere.get();
    {
        TestCrate crate;
        crate.SetGeom(std::move(sphere));
        EXPECT_EQ(crate.GetGeom(), raw);
        crate.SetGeom(nullptr);
        EXPECT_EQ(crate.GetGeom(), nullptr);
    }
}

// Models made for the test in a working folder of its own. They have collision shapes but no
// meshes, so they load without a graphics device.
class EntityModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The working folder belongs to the whole process, so it is saved here and put back in
        // TearDown for the tests that follow.
        m_oldDir = std::filesystem::current_path();
        WriteShapeModel("crate", {modeltest::BoxShape({0, 0, 0}, {1, 2, 3})});
        BoundingVolume ball;
        ball.kind = BoundingVolume::Sphere;
        // Three different sizes, so the geom test can tell which one becomes the radius.
        ball.size = {0.5f, 0.75f, 1.0f};
        WriteShapeModel("ball", {ball});
        WriteShapeModel("bare", {});
        std::filesystem::current_path(m_dir.Path());
    }

    void TearDown() override { std::filesystem::current_path(m_oldDir); }

    void WriteShapeModel(const std::string& name, std::vector<BoundingVolume> shapes)
    {
        modeltest::ModelRecipe recipe;
        recipe.shapes = std::move(shapes);
        // LoadModel gets just a bare name such as "crate". The file has to lie at
        // data/Models/crate.mdl under the folder that SetUp makes current.
        modeltest::WriteModel(m_dir.Path() / "data" / "Models" / (name + ".mdl"), recipe);
    }

    int References(const std::string& name) const
    {
        // Find takes no reference itself, or the counts expected below would come out too high. A
        // model that is no longer loaded counts as 0.
        const Model* model = m_models.Find(name);
        return model ? model->ReferenceCount() : 0;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_oldDir;
    // Entities are never handed this manager, they reach it on their own, so it has to exist
    // before any of them loads a model.
    ModelManager m_models;
    LogCapture m_log;
};

TEST_F(EntityModelTest, LoadModelTwiceReplacesTheFirstModel)
{
    TestCrate crate;
    ASSERT_TRUE(crate.LoadModel("crate"));
    ASSERT_NE(crate.GetModel(), nullptr);
    EXPECT_EQ(crate.GetModel()->Get(), m_models.Find("crate"));
    EXPECT_EQ(References("crate"), 1);

    ASSERT_TRUE(crate.LoadModel("ball"));
    EXPECT_EQ(crate.GetModel()->Get(), m_models.Find("ball"));
    EXPECT_EQ(m_models.Find("crate"), nullptr);  // its only reference was given back
    EXPECT_EQ(References("ball"), 1);
}

TEST_F(EntityModelTest, AFailingLoadLeavesNoModel)
{
    {
        TestCrate crate;
        ASSERT_TRUE(crate.LoadModel("crate"));
        // The old model is given back even though the new one fails to load, so after a false
        // result the entity has no model to fall back on.
        EXPECT_FALSE(crate.LoadModel("missing"));
        EXPECT_EQ(crate.GetModel(), nullptr);
        EXPECT_EQ(m_models.Count(), 0u);
        EXPECT_TRUE(m_log.Has("<BEntity::LoadModel>Failed to load modelmissing\n"));

        ASSERT_TRUE(crate.LoadModel("crate"));
        TestCrate other;
        ASSERT_TRUE(other.LoadModel("crate"));
        // The two entities share one loaded model, each holding a reference of its own.
        EXPECT_EQ(References("crate"), 2);
    }
    // Both entities gave their references back when they went.
    EXPECT_EQ(m_models.Count(), 0u);
}

TEST_F(EntityModelTest, ReleaseModelIsSafeOnceTheModelsAreGone)
{
    TestCrate crate;
    crate.ReleaseModel();  // none held
    ASSERT_TRUE(crate.LoadModel("ball"));
    m_models.ReleaseAll();  // a game's end destroys its models whatever their count
    // The entity still holds its handle although the model is gone. Releasing must drop the handle
    // without counting down on the destroyed model.
    crate.ReleaseModel();
    EXPECT_EQ(crate.GetModel(), nullptr);
}

TEST_F(EntityModelTest, GeomComesFromTheModelsFirstShape)
{
    // CreateGeomForModel finds the physics world without being given it. Declared first, the world
    // also outlives the geoms made below.
    PhysicsWorld world;
    TestCrate crate;
    ASSERT_TRUE(crate.LoadModel("crate"));
    BoundingVolume volume;
    std::unique_ptr<Geom> geom = CreateGeomForModel(crate.GetModel(), volume);
    // The checked cast stops the test if the geom is of another type, which makes the static_cast
    // on the next line valid.
    ASSERT_NE(dynamic_cast<BoxGeom*>(geom.get()), nullptr);
    EXPECT_EQ(static_cast<BoxGeom&>(*geom).GetLengths(), Vector3(1, 2, 3));
    EXPECT_EQ(volume.kind, BoundingVolume::Box);

    ASSERT_TRUE(crate.LoadModel("ball"));
    geom = CreateGeomForModel(crate.GetModel(), volume);
    ASSERT_NE(dynamic_cast<SphereGeom*>(geom.get()), nullptr);
    // The ball was written with sizes 0.5, 0.75 and 1.0; the second is the radius.
    EXPECT_FLOAT_EQ(static_cast<SphereGeom&>(*geom).GetRadius(), 0.75f);

    ASSERT_TRUE(crate.LoadModel("bare"));
    EXPECT_EQ(CreateGeomForModel(crate.GetModel(), volume), nullptr);
    EXPECT_TRUE(m_log.Has("no bounding volume"));
    EXPECT_EQ(CreateGeomForModel(nullptr, volume), nullptr);
    EXPECT_TRUE(m_log.Has("No model"));
}

// ---- body-state records ----

TEST(BodyStateTest, ReadsBackWhatALiveBodyWrites)
{
    PhysicsWorld world;
    RigidBody body;
    ASSERT_TRUE(body.Create());
    // The squares 0.64 + 0.04 + 0.16 + 0.16 already add up to 1, so normalising only takes off
    // rounding.
    const Quaternion q = QuaternionNormalize(Quaternion(0.8f, 0.2f, -0.4f, 0.4f));
    ASSERT_TRUE(body.SetState({1.5f, -2.25f, 300.0f}, q, {0.1f, 0.2f, 0.3f}, {-4, 5, -6}));
    ByteStreamWriter writer;
    body.Write(writer);
    ASSERT_EQ(writer.Size(), BodyState::RecordSize);

    BodyState state;
    ByteStreamReader reader(writer.Data(), std::uint32_t(writer.Size()));
    state.Read(reader);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Remaining(), 0u);
    // Compared with the body's getters rather than the inputs, so any change the body makes when
    // it takes the state does not matter here.
    EXPECT_EQ(state.position, body.GetPosition());
    EXPECT_EQ(state.orientation, body.GetQuaternion());
    EXPECT_EQ(state.angularVelocity, body.GetAngularVelocity());
    EXPECT_EQ(state.linearVelocity, body.GetLinearVelocity());
}

TEST(BodyStateTest, NewStateIsTheIdentityAtRest)
{
    BodyState state;
    EXPECT_EQ(state.position, Vector3());
    EXPECT_EQ(state.orientation, IdentityQuaternion);
    EXPECT_EQ(state.angularVelocity, Vector3());
    EXPECT_EQ(state.linearVelocity, Vector3());
}

// One malformed record: each case spoils a single field and leaves the others valid, so that field
// alone must cause the refusal.
struct BadState {
    const char* what;
    Vector3 position;
    Quaternion orientation;
    Vector3 angular;
};

TEST(BodyStateTest, MalformedRecordFailsTheReaderAndKeepsTheOldState)
{
    // The rotations also cover lengths that fail only when computed. 3e38 fits in a float, but its
    // square overflows to infinity; 1e-20 squared is 1e-40, below the smallest normal float, so no
    // usable length is left to divide by.
    const BadState cases[] = {
        {"NaN position", {NaN, 0, 0}, IdentityQuaternion, {}},
        {"infinite position", {0, Inf, 0}, IdentityQuaternion, {}},
        {"zero rotation", {}, Quaternion(0, 0, 0, 0), {}},
        {"NaN rotation", {}, Quaternion(NaN, 0, 0, 0), {}},
        {"overflowing rotation", {}, Quaternion(3e38f, 3e38f, 0, 0), {}},
        {"vanishing rotation", {}, Quaternion(1e-20f, 0, 1e-21f, 0), {}},
        {"NaN spin", {}, IdentityQuaternion, {0, 0, NaN}},
    };
    for (const BadState& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        ByteStreamWriter writer;
        WriteBodyState(writer, c.position, c.orientation, c.angular, {});
        BodyState state;
        // A position that no case writes, so a partial store would show. In the NaN spin case
        // position and rotation are good and still must not be kept: everything is checked before
        // anything is stored.
        state.position = {1, 2, 3};
        ByteStreamReader reader(writer.Data(), std::uint32_t(writer.Size()));
        state.Read(reader);
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(state.position, Vector3(1, 2, 3));
        EXPECT_EQ(state.orientation, IdentityQuaternion);
        EXPECT_TRUE(log.Has("<BodyState::Read>"));
    }
}

// A car state record: chassis, wheel count, then that many wheel records.
ByteStreamWriter CarRecord(std::uint8_t wheels)
{
    ByteStreamWriter writer;
    // A numbered state n has the position (n, n + 0.5, -n). The chassis is 100 and the wheels
    // count from 1, so each position read back tells which record it came from.
    WriteNumberedBodyState(writer, 100.0f);
    writer.WriteUInt8(wheels);
    // The 8-bit counter still ends for 255 wheels: the last pass has i = 254, and i = 255 fails
    // the test before it could wrap.
    for (std::uint8_t i = 0; i < wheels; ++i) WriteNumberedBodyState(writer, float(i + 1));
    return writer;
}

TEST(BodyStateSetTest, ReadsChassisAndTheFirstNWheels)
{
    BodyStateSet set;
    // Marks a wheel beyond the four in the record. Wheels past wheelCount keep old contents, so
    // users of the set must go by the count.
    set.wheels[5].position = {9, 9, 9};
    const ByteStreamWriter writer = CarRecord(4);
    // One chassis and four wheels make five body states, plus one byte for the count.
    ASSERT_EQ(writer.Size(), 5 * BodyState::RecordSize + 1);
    ByteStreamReader reader(writer.Data(), std::uint32_t(writer.Size()));
    set.Read(reader);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(set.wheelCount, 4);
    EXPECT_EQ(set.chassis.position, Vector3(100, 100.5f, -100));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(set.wheels[i].position, Vector3(i + 1, i + 1.5f, -(i + 1)));
    EXPECT_EQ(set.wheels[5].position, Vector3(9, 9, 9));  // not in this record

    // Six is the largest count allowed and fills the last slot, wheels[5], with state number 6.
    const ByteStreamWriter six = CarRecord(6);
    ByteStreamReader sixReader(six.Data(), std::uint32_t(six.Size()));
    set.Read(sixReader);
    EXPECT_TRUE(sixReader.Ok());
    EXPECT_EQ(set.wheelCount, 6);
    EXPECT_EQ(set.wheels[5].position, Vector3(6, 6.5f, -6));
}

TEST(BodyStateSetTest, MoreThanSixWheelsIsRefusedWithoutTouchingTheSet)
{
    // 7 is the first count past the limit and 255 the largest that the byte can hold. Wheels are a
    // fixed array of MaxWheels, so reading by such a count would run past its end.
    for (std::uint8_t wheels : {std::uint8_t(7), std::uint8_t(255)}) {
        SCOPED_TRACE(int(wheels));
        LogCapture log;
        BodyStateSet set;
        set.wheelCount = 2;
        set.wheels[1].position = {7, 7, 7};
        const BodyStateSet before = set;

        const ByteStreamWriter writer = CarRecord(wheels);
        ByteStreamReader reader(writer.Data(), std::uint32_t(writer.Size()));
        set.Read(reader);
        EXPECT_FALSE(reader.Ok());
        // Nothing past the count was read: no wheel record went anywhere.
        EXPECT_EQ(reader.Position(), BodyState::RecordSize + 1);
        EXPECT_EQ(set.wheelCount, 2);
        // The chassis had been read from the stream before the count was refused, yet the set
        // still has its old one: nothing is stored until the whole record has passed.
        ExpectSameState(set.chassis, before.chassis);
        for (int i = 0; i < BodyStateSet::MaxWheels; ++i) ExpectSameState(set.wheels[i], before.wheels[i]);
        EXPECT_TRUE(log.Has("at most 6"));
    }
}

TEST(BodyStateSetTest, MalformedWheelDropsTheWholeSet)
{
    LogCapture log;
    ByteStreamWriter writer;
    WriteNumberedBodyState(writer, 100.0f);
    writer.WriteUInt8(2);
    WriteNumberedBodyState(writer, 1.0f);
    // The last wheel is the bad one, after a good chassis and a good first wheel. Both of those
    // must be dropped with it, which leaves the set as it was built.
    WriteBodyState(writer, {NaN, 0, 0}, IdentityQuaternion, {}, {});
    BodyStateSet set;
    ByteStreamReader reader(writer.Data(), std::uint32_t(writer.Size()));
    set.Read(reader);
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(set.wheelCount, 0);
    EXPECT_EQ(set.chassis.position, Vector3());
    EXPECT_EQ(set.wheels[0].position, Vector3());
}

TEST(BodyStateSetTest, TruncatedRecordThrowsAndLeavesTheSetAsItWas)
{
    const ByteStreamWriter full = CarRecord(3);
    // Cuts at every length from 0 to one byte short of the full record, so the data runs out
    // inside fields, between records and just before or after the wheel count.
    for (std::size_t cut = 0; cut < full.Size(); ++cut) {
        SCOPED_TRACE(cut);
        BodyStateSet set;
        set.chassis.position = {1, 1, 1};
        ByteStreamReader reader(full.Data(), std::uint32_t(cut));
        // Missing bytes throw, unlike malformed values, which only fail the reader. A caller has
        // to be ready for both.
        EXPECT_THROW(set.Read(reader), std::underflow_error);
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(set.chassis.position, Vector3(1, 1, 1));
        EXPECT_EQ(set.wheelCount, 0);
        EXPECT_EQ(set.wheels[0].position, Vector3());
    }
}

// ---- the collision geom of a model's bounding volume ----

BoundingVolume Volume(std::int32_t kind, float a, float b, float c)
{
    BoundingVolume volume;
    volume.kind = kind;
    volume.size = {a, b, c};
    // Never zero, so a geom placed at the centre of the volume would fail the position check
    // below.
    volume.centre = {4, 5, 6};
    return volume;
}

TEST(CreateGeomForModelTest, SphereTakesTheSecondSizeAndBoxAllThree)
{
    PhysicsWorld world;
    BoundingVolume out;

    // The sizes 9, 2.5 and 7 all differ, so a radius of 2.5 can only be the second one.
    const BoundingVolume sphereShape = Volume(BoundingVolume::Sphere, 9.0f, 2.5f, 7.0f);
    std::unique_ptr<Geom> sphere = CreateGeomForShape(&sphereShape, out);
    ASSERT_NE(dynamic_cast<SphereGeom*>(sphere.get()), nullptr);
    EXPECT_FLOAT_EQ(static_cast<SphereGeom&>(*sphere).GetRadius(), 2.5f);
    EXPECT_EQ(out.kind, BoundingVolume::Sphere);
    EXPECT_EQ(out.centre, Vector3(4, 5, 6));

    const BoundingVolume boxShape = Volume(BoundingVolume::Box, 1.0f, 2.0f, 3.0f);
    std::unique_ptr<Geom> box = CreateGeomForShape(&boxShape, out);
    ASSERT_NE(dynamic_cast<BoxGeom*>(box.get()), nullptr);
    EXPECT_EQ(static_cast<BoxGeom&>(*box).GetLengths(), Vector3(1, 2, 3));
    EXPECT_EQ(out.size, boxShape.size);

    for (const Geom* geom : {sphere.get(), box.get()}) {
        // The new geom is already in the world's space and solid, but has no owner yet.
        EXPECT_TRUE(world.GetSpace()->Contains(*geom));
        EXPECT_EQ(geom->GetData().kind, GeomSolid);
        EXPECT_EQ(geom->GetData().owner, nullptr);
        EXPECT_EQ(geom->GetPosition(), Vector3());  // the centre is not used
    }
}

// A shape that must be refused, with a part of the log text that tells which check refused it.
struct RefusedShape {
    const char* what;
    BoundingVolume shape;
    const char* logged;
};

TEST(CreateGeomForModelTest, ShapesThePhysicsCannotTakeMakeNoGeom)
{
    PhysicsWorld world;
    // The sphere cases spoil only the second size, the one used as radius, while the box cases
    // spoil a different side each time.
    const RefusedShape cases[] = {
        {"kind 2", Volume(2, 1, 1, 1), "Unknown Bounding volume.\n"},
        {"kind -1", Volume(-1, 1, 1, 1), "Unknown Bounding volume.\n"},
        {"zero radius", Volume(BoundingVolume::Sphere, 1, 0, 1), "radius 0"},
        {"NaN radius", Volume(BoundingVolume::Sphere, 1, NaN, 1), "radius"},
        {"negative radius", Volume(BoundingVolume::Sphere, 1, -2, 1), "radius"},
        {"zero box side", Volume(BoundingVolume::Box, 1, 1, 0), "Bounding box"},
        {"NaN box side", Volume(BoundingVolume::Box, NaN, 1, 1), "Bounding box"},
        {"infinite box side", Volume(BoundingVolume::Box, 1, Inf, 1), "Bounding box"},
    };
    for (const RefusedShape& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        BoundingVolume out;
        EXPECT_EQ(CreateGeomForShape(&c.shape, out), nullptr);
        EXPECT_EQ(out.kind, c.shape.kind);  // the record is still handed back
        EXPECT_TRUE(log.Has(c.logged)) << log.Text();
    }
    // No refused shape may leave a half-made geom behind in the space.
    EXPECT_EQ(world.GetSpace()->GetGeomCount(), 0);
}

TEST(CreateGeomForModelTest, NoShapeOrNoWorldMakesNoGeom)
{
    // Filled beforehand to show the difference from a refused shape: with no shape at all, out is
    // left as it was.
    BoundingVolume out = Volume(BoundingVolume::Box, 1, 1, 1);
    {
        PhysicsWorld world;
        LogCapture log;
        EXPECT_EQ(CreateGeomForShape(nullptr, out), nullptr);
        EXPECT_TRUE(log.Has("no bounding volume"));
        EXPECT_EQ(out.size[0], 1.0f);
    }
    LogCapture log;
    // This shape is valid and the world above ended with its block, so the missing world is the
    // only reason for refusal.
    const BoundingVolume shape = Volume(BoundingVolume::Sphere, 1, 1, 1);
    EXPECT_EQ(CreateGeomForShape(&shape, out), nullptr);
    EXPECT_TRUE(log.Has("No physics world"));
}

// ---- the prop record's model name ----

// The prop record as the prop kind writes it: kind, model name, mass, body state.
class RecordProp : public TestProp {
public:
    void Write(ByteStreamWriter& writer) override
    {
        // The base adds no bytes of its own: the size expected in the test below is complete
        // without any.
        BEntity::Write(writer);
        writer.WriteUInt8(kind);
        WriteString(writer, modelName);
        writer.WriteFloat(mass);
        WriteNumberedBodyState(writer, 3.0f);
    }
    // Must take the fields in the order Write puts them. The stream has no tags, so one swapped or
    // skipped field would shift everything after it.
    void Read(ByteStreamReader& reader) override
    {
        BEntity::Read(reader);
        reader.ReadUInt8(kind);
        ReadString(reader, modelName);
        reader.ReadFloat(mass);
        body.Read(reader);
    }

    std::uint8_t kind = 0;
    std::string modelName;
    float mass = 0.0f;
    BodyState body;
};

TEST(EntityRecordTest, ALongModelNameTakesATwoByteLength)
{
    RecordProp prop;
    prop.kind = 2;
    prop.modelName = std::string(200, 'p');
    prop.mass = 12.5f;
    ByteStreamWriter writer;
    prop.Write(writer);
    // One byte of kind, two of length, 200 characters, four of mass, then the body state.
    ASSERT_EQ(writer.Size(), 1u + 2u + 200u + 4u + BodyState::RecordSize);
    // The length goes out in groups of seven bits, lowest first: 200 = 1 * 128 + 72. The top bit
    // marks the last byte, so 72 has it clear and the final 1 becomes 0x80 + 1 = 0x81. This is the
    // reverse of the common scheme in which a set top bit means that more bytes follow.
    EXPECT_EQ(writer.Data()[1], 72);    // 200 & 127
    EXPECT_EQ(writer.Data()[2], 0x81);  // 200 >> 7, the last length byte

    RecordProp copy;
    ByteStreamReader reader(writer.Data(), std::uint32_t(writer.Size()));
    copy.Read(reader);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(copy.kind, 2);
    EXPECT_EQ(copy.modelName, prop.modelName);
    EXPECT_EQ(copy.mass, 12.5f);
    // The body state comes last, so its right position also shows that the two-byte length and the
    // name were read in full.
    EXPECT_EQ(copy.body.position, Vector3(3, 3.5f, -3));
}

}  // namespace
