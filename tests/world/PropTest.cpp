// The props: set up from a level's objects, pushed and hurt by shots and knocks, broken, blown up
// and removed, and carried to clients by their records.
#include "world/PowerUpScene.h"

#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "world/LevelManager.h"
#include "world/OdeConvert.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using powerup_test::FakeShot;

// Props are made here in two ways. AddProp sends one through the server and the event queue, so it
// is registered and in the physics world. NewProp hands out a bare one that the test must set up
// and release itself. Touch and UpdateFor are then mostly called by hand, which fixes the number
// and order of contacts.
class PropTest : public powerup_test::PowerUpSceneTest {
protected:
    void SetUp() override
    {
        PowerUpSceneTest::SetUp();
        // A skipped base SetUp returns before it makes the physics world, so m_world is still null
        // at this point.
        if (IsSkipped()) return;
        // Without gravity a velocity measured after a step comes from the shot alone. The wall
        // test turns gravity back on for itself.
        m_world->SetGravity(0, 0, 0);
    }

    // Reads bytes into the prop; true when the reader accepted them.
    static bool ReadInto(Prop& prop, const std::vector<std::uint8_t>& bytes)
    {
        ByteStreamReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // Read may print, so the output is swallowed. The capture has to be ended on the throwing
        // path too, because googletest allows one stdout capture at a time and the next call would
        // abort.
        testing::internal::CaptureStdout();
        try {
            // A refusal can show in two ways, as an exception or as a reader that is no longer Ok,
            // and both count as false.
            prop.Read(reader);
        } catch (const std::exception&) {
            testing::internal::GetCapturedStdout();
            return false;
        }
        testing::internal::GetCapturedStdout();
        return reader.Ok();
    }
};

TEST_F(PropTest, SetupPutsTheModelsPivotOnThePoint)
{
    Prop* standing = m_entities->NewProp();
    ASSERT_TRUE(standing);
    // The barrel's pivot is the middle of its base, 1.6 below its centre.
    ASSERT_TRUE(standing->Setup(Prop::KindBreakable, "barrel", {10, 0, 10}, UnitX, UnitY, 40.0f, 60));
    // The centre lies 1.6 from the pivot along the prop's up, here +y, so the point (10, 0, 10)
    // gives (10, 1.6, 10).
    EXPECT_NEAR((standing->GetPosition() - Vector3{10, 1.6f, 10}).Length(), 0.0f, 1e-5);
    // Lying on its side (its up along x), the centre is beside the point.
    Prop* lying = m_entities->NewProp();
    ASSERT_TRUE(lying->Setup(Prop::KindBreakable, "barrel", {10, 0, 10}, UnitZ, UnitX, 40.0f, 60));
    // With up along +x the same 1.6 is added to x: 10 + 1.6 = 11.6, and the height stays 0.
    EXPECT_NEAR((lying->GetPosition() - Vector3{11.6f, 0, 10}).Length(), 0.0f, 1e-5);
    // A basis that is no basis (zero direction) stands upright rather than giving the physics NaN.
    Prop* degenerate = m_entities->NewProp();
    ASSERT_TRUE(degenerate->Setup(Prop::KindBreakable, "barrel", {0, 0, 0}, ZeroVector, ZeroVector, 40.0f, 60));
    EXPECT_TRUE(odeconv::IsFinite(degenerate->GetPosition()));
    // Adding it takes the fallback basis through the real spawn, where a NaN would reach the
    // physics.
    m_entities->HandleAddEvent(1, degenerate);
    ASSERT_NE(m_entities->GetEntity(1), nullptr);
    // These two were never added to the entity manager, so the test gives them back. The
    // degenerate one is registered under id 1 and stays with the manager.
    for (Prop* p : {standing, lying}) p->Release();
}

TEST_F(PropTest, SetupRefusesWhatIsNoProp)
{
    // Each row spoils one argument of an otherwise acceptable Setup: an unknown kind, names that
    // are empty, too long or could lead out of the model folder, masses that are not positive
    // numbers, and last a well-formed name with no model behind it.
    struct Case {
        std::int32_t kind;
        std::string model;
        float mass;
    } cases[] = {
        {7, "barrel", 40.0f},
        {Prop::KindBreakable, "", 40.0f},
        {Prop::KindBreakable, "../Models/barrel", 40.0f},
        {Prop::KindBreakable, "cars/caddy", 40.0f},
        {Prop::KindBreakable, "..", 40.0f},
        {Prop::KindBreakable, "c:barrel", 40.0f},
        {Prop::KindBreakable, "bar\\rel", 40.0f},
        {Prop::KindBreakable, std::string(100, 'b'), 40.0f},
        {Prop::KindBreakable, "barrel", std::nanf("")},
        {Prop::KindBreakable, "barrel", 0.0f},
        {Prop::KindBreakable, "barrel", -5.0f},
        {Prop::KindBreakable, "no_such_model", 40.0f},
    };
    for (const Case& c : cases) {
        Prop* prop = m_entities->NewProp();
        ASSERT_TRUE(prop);
        EXPECT_FALSE(prop->Setup(c.kind, c.model, ZeroVector, UnitX, UnitY, c.mass, 60)) << c.model << " " << c.kind;
        // Released, not left half-made: the pool has the place back.
        prop->Release();
        // Getting the very same address back shows that Release freed the slot. The probe is then
        // released as well, so the next row starts from the same pool.
        EXPECT_EQ(m_entities->NewProp(), prop);
        prop->Release();
    }
}

TEST_F(PropTest, MovingKindsGetABodyAndTheWallNone)
{
    for (std::int32_t kind : {Prop::KindBreakable, Prop::KindSolid, Prop::KindExplosive, Prop::KindInert, Prop::KindWall}) {
        // The wall gets a mass of 40 like the others, yet must end up without a body: the kind
        // decides that, not the mass.
        Prop* prop = AddProp(kind, kind == Prop::KindWall ? "wall" : "barrel", {0, 0, 0}, 40.0f);
        ASSERT_NE(prop, nullptr) << kind;
        const dGeomID geom = prop->GetGeom()->GetId();
        EXPECT_EQ(dGeomGetCategoryBits(geom), CatProp);
        EXPECT_EQ(dGeomGetCollideBits(geom), MaskProp);
        EXPECT_EQ(prop->GetGeom()->GetData().owner, prop);
        if (kind == Prop::KindWall) {
            EXPECT_EQ(prop->GetBody(), nullptr);
            EXPECT_EQ(dGeomGetBody(geom), nullptr);
            EXPECT_EQ(prop->GetEmitterCount(), 2u) << "the wall's crackling top corners";
        } else {
            ASSERT_NE(prop->GetBody(), nullptr) << kind;
            EXPECT_EQ(dGeomGetBody(geom), prop->GetBody()->GetId());
            EXPECT_NEAR(prop->GetBody()->GetMass().mass, 40.0, 1e-4);
            EXPECT_TRUE(prop->GetBody()->GetAutoDisable());
            EXPECT_FLOAT_EQ(prop->GetBody()->GetIdleThreshold(), 0.06f);
            EXPECT_FLOAT_EQ(prop->GetBody()->GetLinearDamping(), 0.1f);
            EXPECT_FLOAT_EQ(prop->GetBody()->GetAngularDamping(), 0.4f);
        }
        // Each prop stands at the origin, so it is removed before the next one is made. This also
        // lets the check after the loop show that no body outlives its prop.
        m_entities->RemoveEntity(prop->GetId());
    }
    EXPECT_TRUE(m_world->GetBodies().empty());
}

class PropPushTest : public PropTest, public ::testing::WithParamInterface<double> {};

TEST_P(PropPushTest, ShotsHurtAndPushTheSameAtAnyStepLength)
{
    // The parameter is the frame length in milliseconds. The expected velocities below do not
    // contain it, which is the point of the test: a push must not grow with a longer step.
    const double frameMs = GetParam();
    Prop* barrel = AddProp(Prop::KindSolid, "barrel", {0, 0, 0}, 40.0f, 1000);
    ASSERT_TRUE(barrel);
    const Vector3 centre = barrel->GetPosition();
    m_world->StepFrame(frameMs);

    // A rocket along +x.
    FakeShot rocket(0, 70.0f, 120000.0f, 1);
    // The direction has length 2 on purpose. The expected velocity has no factor of 2, so the push
    // must use the direction's unit vector.
    rocket.SetDirection({2, 0, 0});
    barrel->Touch(&rocket, centre, -UnitX);
    m_world->StepFrame(frameMs);
    EXPECT_EQ(barrel->GetHealth(), 930);
    // Velocity is force times the reference step over mass, 120000 / 40 = 3000 times
    // PushReferenceStep, whatever length the frame had. The blast below has the same force and
    // mass and expects a speed of 50.
    EXPECT_NEAR(barrel->GetVelocity().x, 120000.0f * Prop::PushReferenceStep / 40.0f, 1e-2) << frameMs;

    // A blast pushes away from its centre; one whose centre is the contact hurts without a push.
    Prop* box = AddProp(Prop::KindSolid, "barrel", {0, 0, 30}, 40.0f, 1000);
    ASSERT_TRUE(box);
    const Vector3 boxCentre = box->GetPosition();
    m_world->StepFrame(frameMs);
    FakeShot blast(0, 20.0f, 120000.0f, 12);
    // The blast sits 5 units along +z from the centre, so the push away from it points along -z.
    blast.SetPosition(boxCentre + Vector3{0, 0, 5});
    box->Touch(&blast, boxCentre, UnitZ);
    FakeShot onTop(0, 20.0f, 120000.0f, 12);
    onTop.SetPosition(boxCentre);
    // From this blast's centre to the contact the distance is zero, so there is no direction to
    // push in. Normalising that vector unguarded would give NaN.
    box->Touch(&onTop, boxCentre, UnitZ);
    m_world->StepFrame(frameMs);
    // Both blasts hurt, 1000 - 20 - 20 = 960, because they are different shots even though they
    // land in the same step.
    EXPECT_EQ(box->GetHealth(), 960);
    // The speed is 50 and not 100, since the second blast adds damage but no push.
    EXPECT_NEAR(box->GetVelocity().z, -50.0f, 1e-2);
    EXPECT_NEAR(box->GetVelocity().x, 0.0f, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Steps, PropPushTest, ::testing::Values(10.0, 16.0, 25.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             // The cast to int matters: googletest accepts letters, digits and
                             // underscores in these names, and to_string of a double would add a
                             // decimal point.
                             return std::to_string(int(info.param)) + "ms";
                         });

TEST_F(PropTest, AKnockHurtsOnceAndOnlyWhenHard)
{
    Prop* barrel = AddProp(Prop::KindBreakable, "barrel", {0, 0, 0}, 40.0f, 60);
    Vehicle* car = SpawnCar({-8, 0, 0}, UnitX);
    ASSERT_TRUE(barrel && car);
    // Place sets the car's velocity, and the knock is judged from that speed. The cars are not
    // stepped here, so the distance to the barrel plays no part.
    Place(*car, {-8, 0, 0}, UnitX, {25.9f, 0, 0});
    barrel->Touch(car, {-1, 0, 0}, UnitX);
    EXPECT_EQ(barrel->GetHealth(), 60) << "25.9 is harmless";
    barrel->UpdateFor(16.0f);
    // Two updates with no touch between them end the contact, so the faster knock below counts as
    // a new one.
    barrel->UpdateFor(16.0f);

    Place(*car, {-8, 0, 0}, UnitX, {40, 0, 0});
    // Chassis and wheels all meet it in the same step, and stay against it the next: one knock.
    for (int step = 0; step < 3; ++step) {
        // Five touches stand for the chassis and four wheels. Over three steps that is fifteen
        // reports, and still a single loss of 15 from 60.
        for (int shape = 0; shape < 5; ++shape) barrel->Touch(car, {-1, 0, 0}, UnitX);
        barrel->UpdateFor(16.0f);
    }
    EXPECT_EQ(barrel->GetHealth(), 45) << "25 - 40";
    // Apart for a step, then a new knock.
    barrel->UpdateFor(16.0f);
    barrel->UpdateFor(16.0f);
    barrel->Touch(car, {-1, 0, 0}, UnitX);
    // The second knock costs the same again: 45 - 15 = 30.
    EXPECT_EQ(barrel->GetHealth(), 30);
}

TEST_F(PropTest, BrokenPropsGoAndExplosiveOnesBlowUp)
{
    struct Blast {
        std::int32_t owner;
        Vector3 at;
        std::int32_t kind;
    };
    std::vector<Blast> blasts;
    // The link records blasts instead of making them. It refers to a local vector, so it must not
    // be called once the test body ends. TearDown clears it before the entities are destroyed.
    Prop::SetLinks({[&](std::int32_t owner, const Vector3& at, std::int32_t kind) { blasts.push_back({owner, at, kind}); }});
    struct Case {
        std::int32_t kind;
        const char* model;
        bool goes;
        bool blows;
    } cases[] = {
        {Prop::KindBreakable, "barrel", true, false}, {Prop::KindExplosive, "fuelbarrel", true, true},
        {Prop::KindSolid, "pillar", false, false},    {Prop::KindInert, "woodbox", false, false},
        {Prop::KindWall, "wall", true, false},
    };
    for (const Case& c : cases) {
        blasts.clear();
        // Health 5 against a shot of 10 leaves -5, so each kind is past breaking and the kind
        // alone decides what follows.
        Prop* prop = AddProp(c.kind, c.model, {0, 0, 0}, 40.0f, 5);
        ASSERT_TRUE(prop) << c.model;
        FakeShot hit(0, 10.0f, 0.0f, 1);
        prop->Touch(&hit, prop->GetPosition(), UnitY);
        prop->UpdateFor(16.0f);
        prop->UpdateFor(16.0f);  // asked once: no second blast
        EXPECT_EQ(prop->IsRemovalPending(), c.goes) << c.model;
        ASSERT_EQ(blasts.size(), c.blows ? 1u : 0u) << c.model;
        if (c.blows) {
            // The blast carries on the shooter of the shot that broke the prop, here 0, so that
            // its damage can be credited to the same one.
            EXPECT_EQ(blasts[0].owner, 0);
            EXPECT_EQ(blasts[0].kind, 12);
            EXPECT_EQ(blasts[0].at, prop->GetPosition());
        }
        // The id is taken before the dispatch, because a removed prop may go back to the pool
        // there and must not be read afterwards.
        const std::int32_t id = prop->GetId();
        m_events->Dispatch();
        EXPECT_EQ(m_entities->GetEntity(id) == nullptr, c.goes) << c.model;
        // A prop that survives is taken out by hand, which clears the origin for the next row.
        if (!c.goes) m_entities->RemoveEntity(id);
    }

    // Whatever its kind, a prop that falls out of the world goes.
    Prop* pillar = AddProp(Prop::KindSolid, "pillar", {0, 0, 0}, 800.0f, 1000);
    ASSERT_TRUE(pillar);
    pillar->GetBody()->SetPosition({0, -399, 0});
    pillar->UpdateFor(16.0f);
    // Health is a full 1000 here, so only the height can ask for removal. At -399 the prop stays
    // and at -401 it goes.
    EXPECT_FALSE(pillar->IsRemovalPending());
    pillar->GetBody()->SetPosition({0, -401, 0});
    pillar->UpdateFor(16.0f);
    EXPECT_TRUE(pillar->IsRemovalPending());
}

TEST_F(PropTest, TheRecordCarriesThePropToAClient)
{
    Prop* barrel = AddProp(Prop::KindExplosive, "fuelbarrel", {5, 0, 5}, 40.0f, 40);
    ASSERT_TRUE(barrel);
    barrel->GetBody()->SetLinearVelocity({1, 2, 3});
    ByteStreamWriter writer;
    barrel->Write(writer);
    // The parts are kind 1, name length 1, the ten letters of fuelbarrel, mass 4 and body state
    // 52, which makes 68 bytes. Health is not among them, so a client does not learn it from this
    // record.
    EXPECT_EQ(writer.Size(), 1u + 1 + 10 + 4 + 52);

    // A client's copy: the record, the spawn, then the received state.
    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    // MakeReceived does the whole client path: it reads the record, loads the model, spawns and
    // applies the state. The copy is not in the entity manager, so the test releases it at the
    // end.
    auto* copy = dynamic_cast<Prop*>(Prop::MakeReceived(reader));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetKind(), Prop::KindExplosive);
    EXPECT_EQ(copy->GetModelName(), "fuelbarrel");
    EXPECT_EQ(copy->GetMass(), 40.0f);
    EXPECT_NEAR((copy->GetBody()->GetPosition() - barrel->GetBody()->GetPosition()).Length(), 0.0f, 1e-5);
    EXPECT_EQ(copy->GetVelocity(), (Vector3{1, 2, 3}));
    EXPECT_EQ(copy->GetPosition(), barrel->GetBody()->GetPosition());
    // A later record moves the copy.
    barrel->GetBody()->SetPosition({5, 9, 5});
    ByteStreamWriter later;
    barrel->Write(later);
    // Read stores the received state, and RefreshReceived then carries it over to the body.
    ASSERT_TRUE(ReadInto(*copy, later.Buffer()));
    Prop::RefreshReceived(*copy);
    EXPECT_EQ(copy->GetBody()->GetPosition(), (Vector3{5, 9, 5}));
    // A record naming a model that is not there makes no prop.
    {
        Prop* other = m_entities->NewProp();
        ASSERT_TRUE(other->Setup(Prop::KindBreakable, "barrel", ZeroVector, UnitX, UnitY, 40.0f, 60));
        ByteStreamWriter missing;
        other->Write(missing);
        other->Release();
        std::vector<std::uint8_t> bytes = missing.Buffer();
        // The letters are replaced by the same number of letters at byte 2, after kind and length.
        // The record stays well formed and only the model lookup can fail.
        std::memcpy(&bytes[2], "barrex", 6);
        ByteStreamReader r(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(Prop::MakeReceived(r), nullptr);
        EXPECT_NE(LogText().find("Failed to init level;"), std::string::npos);
    }

    // Hostile records are refused whole.
    const std::size_t massAt = 1 + 1 + 10;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    } cases[] = {
        {"kind 7", [](auto& b) { b[0] = 7; }},
        {"a path for a name", [](auto& b) { std::memcpy(&b[2], "../barrel!", 10); }},
        {"a folder in the name", [](auto& b) { b[6] = '/'; }},
        {"a mass that is no number", [&](auto& b) { std::memset(&b[massAt], 0xFF, 4); }},
        {"no mass", [&](auto& b) { std::memset(&b[massAt], 0, 4); }},
        {"a position that is no number", [&](auto& b) { std::memset(&b[massAt + 4], 0xFF, 4); }},
        {"cut short", [](auto& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy of the good record, so that one fault at a time is tested.
        // Four bytes of 0xFF read as a float are a NaN.
        std::vector<std::uint8_t> bytes = writer.Buffer();
        c.spoil(bytes);
        Prop* target = m_entities->NewProp();
        EXPECT_FALSE(ReadInto(*target, bytes)) << c.what;
        // An empty name and a zero position show that nothing was stored before the refusal, even
        // when the fault sits in the last bytes, as in the record cut short.
        EXPECT_EQ(target->GetModelName(), "") << c.what;
        EXPECT_EQ(target->GetReceivedState().position, ZeroVector) << c.what;
        target->Release();
    }
    copy->Release();
}

TEST_F(PropTest, TheWallStandsStillOnHostAndClient)
{
    // With gravity on, a wall that had a body would drop about 150 units in the 200 steps below
    // (3.2 seconds at 30 per second squared).
    m_world->SetGravity(0, -30, 0);
    Prop* wall = AddProp(Prop::KindWall, "wall", {20, 0, 0}, 500.0f, 500);
    ASSERT_TRUE(wall);
    const Vector3 at = wall->GetGeom()->GetPosition();
    for (int i = 0; i < 200; ++i) {
        m_world->StepFrame(16.0);
        wall->UpdateFor(16.0f);
    }
    EXPECT_EQ(wall->GetGeom()->GetPosition(), at);
    EXPECT_EQ(wall->GetPosition(), at);

    // Its record: where it stands, at rest. A client's copy puts its geom there and keeps it
    // there, whatever velocity a record claims.
    ByteStreamWriter writer;
    wall->Write(writer);
    std::vector<std::uint8_t> bytes = writer.Buffer();
    // The body state is the last 52 bytes of the record, whatever the length of the model name in
    // front of it.
    const std::size_t stateAt = bytes.size() - 52;
    ByteStreamReader check(bytes.data() + stateAt, 52);
    BodyState sent;
    sent.Read(check);
    EXPECT_EQ(sent.position, at);
    EXPECT_EQ(sent.linearVelocity, ZeroVector);
    const std::uint8_t falling[4] = {0xC2, 0xC8, 0, 0};  // -100
    std::memcpy(&bytes[bytes.size() - 8], falling, 4);

    Prop* copy = m_entities->NewProp();
    ASSERT_TRUE(ReadInto(*copy, bytes));
    // The order matters: Read supplies the model name that Spawn loads, and the received state can
    // be applied once Spawn has made the geom.
    ASSERT_TRUE(copy->Spawn());
    copy->ApplyNetworkState();
    EXPECT_EQ(copy->GetBody(), nullptr);
    for (int i = 0; i < 50; ++i) {
        m_world->StepFrame(16.0);
        // Fifty steps of 16 ms are 0.8 seconds. A copy that believed the forged speed of -100
        // would have moved 80 units.
        copy->UpdateRemoteFor(16.0f);
    }
    EXPECT_NEAR((copy->GetGeom()->GetPosition() - at).Length(), 0.0f, 1e-5);
    copy->Release();
}

TEST_F(PropTest, TheLevelsObjectsBecomePropsOnTheHost)
{
    LevelEntityRecord record;
    record.SetModelName("fuelbarrel");
    record.kind = 1;
    record.mass = 40.0f;
    record.health = 40000;  // more than a signed 16-bit count holds
    record.position = {3, 0, 4};
    record.direction = UnitX;
    record.up = UnitY;
    // The id is read before the spawn, because the server gives this number to the next entity and
    // SpawnLevelProp is not asked for one here.
    const std::int32_t id = m_server->GetNextEntityId();
    m_server->SpawnLevelProp(LevelManager::MakeLevelProp(record));
    m_events->Dispatch();
    auto* prop = dynamic_cast<Prop*>(m_entities->GetEntity(id));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->GetKind(), Prop::KindExplosive);
    EXPECT_EQ(prop->GetHealth(), 40000);
    prop->UpdateFor(16.0f);
    // Cut to a signed 16-bit value, 40000 would be -25536, and the first update would remove the
    // prop as broken.
    EXPECT_FALSE(prop->IsRemovalPending()) << "a healthy prop is not broken";

    // An object whose model is not there is skipped, and its prop given back.
    record.SetModelName("no_such_model");
    // Taking a prop and giving it back at once tells which slot the failed spawn will use. Seeing
    // that slot again at the end proves it was returned.
    Prop* next = m_entities->NewProp();
    next->Release();
    m_server->SpawnLevelProp(LevelManager::MakeLevelProp(record));
    m_events->Dispatch();
    EXPECT_EQ(m_entities->GetEntityCount(), 1u);
    EXPECT_EQ(m_entities->NewProp(), next);
    next->Release();
}

}  // namespace
