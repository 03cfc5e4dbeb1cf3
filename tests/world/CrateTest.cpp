// The crates: made from their prototypes at the level's spawn points, picked up, given, and back
// on the game clock.
#include "world/PowerUpScene.h"

#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "world/ItemDef.h"
#include "world/ItemManager.h"

#include <ode/ode.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using powerup_test::FakeShot;

class CrateTest : public powerup_test::PowerUpSceneTest {};

// Walks through the prototype rows. A respawn time of 0 means that the crate does not come back,
// so Respawns has to agree with the sign of the time.
TEST_F(CrateTest, TheServerMakesCratesFromThePrototypeRows)
{
    struct Case {
        int row;
        const char* model;
        std::int32_t kind;
        float respawnTime;
    } cases[] = {{0, "crate", Crate::KindPlain, 0.0f}, {1, "RedCrate", Crate::KindAmmunition, 5000.0f},
                 {2, "BlueCrate", Crate::KindItem, 5000.0f}};
    for (const Case& c : cases) {
        Crate* crate = AddCrate(c.row, {10, 0, 5});
        ASSERT_NE(crate, nullptr) << c.model;
        EXPECT_EQ(crate->GetModelName(), c.model);
        EXPECT_EQ(crate->GetKind(), c.kind);
        EXPECT_EQ(crate->GetRespawnTime(), c.respawnTime);
        EXPECT_EQ(crate->Respawns(), c.respawnTime > 0.0f);
        EXPECT_TRUE(crate->IsActive());
        EXPECT_EQ(crate->GetPosition(), (Vector3{10, 1.4f, 5})) << "1.4 above the spawn point";
        ASSERT_NE(crate->GetGeom(), nullptr);
        // A sensor reports touches but makes no contact joint, so a car is not stopped by the
        // crate.
        EXPECT_EQ(crate->GetGeom()->GetData().kind, GeomSensor);
        EXPECT_EQ(dGeomGetCategoryBits(crate->GetGeom()->GetId()), CatCrate);
        EXPECT_EQ(dGeomGetCollideBits(crate->GetGeom()->GetId()), MaskCrate);
    }
    // The empty row has no model: its crate never spawns and goes back to the pool.
    EXPECT_EQ(AddCrate(3, ZeroVector), nullptr);
    // Counted before the spawn of a row that does not exist. Events are dispatched before counting
    // again, so that an entity still waiting to be added would show.
    const std::size_t count = m_entities->GetEntityCount();
    testing::internal::CaptureStdout();
    m_server->SpawnEntity(4, ZeroVector, UnitX, UnitY);
    testing::internal::GetCapturedStdout();
    m_events->Dispatch();
    EXPECT_EQ(m_entities->GetEntityCount(), count) << "no row 4";
}

// The draw runs from 0 to 99. Ammunition goes in bands of 12: 11 is the last draw of slot 0, 12
// the first of slot 1, 84 to 95 give slot 7, and 96 and up give slot -1 with nothing in it. Items
// go in bands of 20: 19 gives item 0, 20 gives item 1, 80 to 99 give item 4.
TEST_F(CrateTest, WhatTheDrawGives)
{
    struct Ammunition {
        int draw, slot, amount;
    } ammunition[] = {{0, 0, 100}, {11, 0, 100}, {12, 1, 25}, {83, 6, 25}, {84, 7, 1}, {95, 7, 1}, {96, -1, 0},
                      {99, -1, 0}};
    for (const Ammunition& a : ammunition) {
        const AmmunitionDraw gift = AmmunitionFor(a.draw);
        EXPECT_EQ(gift.slot, a.slot) << a.draw;
        EXPECT_EQ(gift.amount, a.amount) << a.draw;
    }
    const int items[][2] = {{0, 0}, {19, 0}, {20, 1}, {59, 2}, {79, 3}, {80, 4}, {99, 4}};
    for (const auto& i : items) EXPECT_EQ(ItemFor(i[0]), i[1]) << i[0];
}

TEST_F(CrateTest, ACarPicksUpWhatTheCrateGives)
{
    // The car stands 50 away from the crates, so the contact comes from the direct call to Touch
    // alone.
    Vehicle* car = SpawnCar({50, 0, 0});
    ASSERT_TRUE(car);
    struct Case {
        int row;
        int draw;
        std::function<bool(Vehicle&)> given;
        const char* message;
    } cases[] = {
        {1, 11, [](Vehicle& v) { return v.Ammunition()[0] == 100; }, "+100 Bullets"},
        {1, 12, [](Vehicle& v) { return v.Ammunition()[1] == 25; }, "+25 Rockets"},
        {1, 95, [](Vehicle& v) { return v.Ammunition()[7] == 1; }, "+1 Unknown"},
        {2, 99, [](Vehicle& v) { return v.GetItemManager().GetCurrentItem() == ItemShieldWall; }, "+1 Shield Wall"},
        {2, 25, [](Vehicle& v) { return v.GetItemManager().GetCurrentItem() == ItemHealthPack; }, "+1 Health Pack"},
    };
    for (const Case& c : cases) {
        // Ammunition and message are emptied for each case; otherwise a gift from the case before
        // could pass for this one.
        car->Ammunition().fill(0);
        m_entities->SetMessage("");
        Crate* crate = AddCrate(c.row, ZeroVector);
        ASSERT_TRUE(crate);
        // The draw belongs to the class, not to one crate, so it stays in force for later crates
        // until it is set again.
        Crate::SetRandomDraw([&] { return c.draw; });
        crate->Touch(car, crate->GetPosition(), UnitY);
        EXPECT_TRUE(c.given(*car)) << c.message;
        EXPECT_EQ(m_entities->GetMessage(), c.message);
        EXPECT_NE(LogText().find(std::string(c.message) + "\n"), std::string::npos);
        EXPECT_FALSE(crate->IsActive());
        // The geom is switched off together with the crate, so a taken crate gives no more
        // contacts.
        EXPECT_FALSE(crate->GetGeom()->IsEnabled());
        // The timer starts at the full time in milliseconds and runs down from there.
        EXPECT_EQ(crate->GetRespawnTimer(), 5000.0f);
    }
    EXPECT_NE(LogText().find("Offense Spawn Touch."), std::string::npos);
    EXPECT_NE(LogText().find("Defence Spawn Touch"), std::string::npos);
}

TEST_F(CrateTest, OnlyAHostGivesAndOnlyOnce)
{
    Vehicle* car = SpawnCar({50, 0, 0});
    ASSERT_TRUE(car);
    Crate::SetRandomDraw([] { return 0; });

    // The car's other shapes touch in the same step: the crate has gone already.
    // A spawned car carries its weapons' starting ammunition; the gift comes on top, once.
    const int bullets = car->Ammunition()[0];
    Crate* crate = AddCrate(1, ZeroVector);
    ASSERT_TRUE(crate);
    crate->Touch(car, ZeroVector, UnitY);
    // The second touch finds the crate inactive and gives nothing, so the count rises by 100 and
    // not by 200.
    crate->Touch(car, ZeroVector, UnitY);
    EXPECT_EQ(car->Ammunition()[0], bullets + 100);

    // A shot takes a crate away and nobody gets anything.
    Crate* shotAt = AddCrate(1, {0, 0, 20});
    ASSERT_TRUE(shotAt);
    // The shot carries the car's id, and still the car gets no credit for the crate.
    FakeShot rocket(car->GetId(), 70.0f, 1000.0f);
    shotAt->Touch(&rocket, ZeroVector, UnitY);
    EXPECT_FALSE(shotAt->IsActive());
    EXPECT_EQ(car->Ammunition()[0], bullets + 100);

    // A client runs the same contact: the crate vanishes, the host's records bring the gift.
    Crate* onClient = AddCrate(2, {0, 0, 40});
    ASSERT_TRUE(onClient);
    // Without a server the scene acts as a client. This stands last because the cases above need
    // the host.
    m_server.reset();
    onClient->Touch(car, ZeroVector, UnitY);
    EXPECT_FALSE(onClient->IsActive());
    EXPECT_EQ(car->GetItemManager().GetCurrentItem(), ItemManager::NoItem);
}

TEST_F(CrateTest, ACrateComesBackAfterFiveSecondsOfGameTime)
{
    Crate* crate = AddCrate(2, ZeroVector);
    ASSERT_TRUE(crate);
    // Sets the crate going at game time 1000 before it is taken; the wait is measured from there.
    crate->UpdateAt(1000.0, 16.0f);
    FakeShot rocket(0, 70.0f, 1000.0f);
    crate->Touch(&rocket, ZeroVector, UnitY);
    ASSERT_FALSE(crate->IsActive());

    // Paused: the game clock stands and so does the crate's.
    for (int i = 0; i < 1000; ++i) crate->UpdateAt(1000.0, 0.0f);
    EXPECT_FALSE(crate->IsActive());
    double t = 1000.0;
    // 500 updates of 10 ms use up the 5000, so the crate is back when t is 6000 and not one update
    // earlier. Steps of 10 are exact in a double, so the comparison needs no tolerance.
    while (t < 5999.0) {
        t += 10.0;
        crate->UpdateAt(t, 10.0f);
        ASSERT_EQ(crate->IsActive(), t >= 6000.0) << t;
    }
    // One more update shows that the crate stays once it is back.
    t += 10.0;
    crate->UpdateAt(t, 10.0f);
    EXPECT_TRUE(crate->IsActive());
    EXPECT_TRUE(crate->GetGeom()->IsEnabled());
    // Switching the geom off and on must not lose its bits, or the crate would be visible but
    // could not be picked up.
    EXPECT_EQ(dGeomGetCategoryBits(crate->GetGeom()->GetId()), CatCrate);
    EXPECT_EQ(dGeomGetCollideBits(crate->GetGeom()->GetId()), MaskCrate);

    // A plain crate ignores touches; the level touches nothing.
    Crate* plain = AddCrate(0, {0, 0, 20});
    ASSERT_TRUE(plain);
    plain->Touch(&rocket, ZeroVector, UnitY);
    // A null other is what a contact with the level looks like, since the level has no owner.
    crate->Touch(nullptr, ZeroVector, UnitY);
    EXPECT_TRUE(plain->IsActive());
    EXPECT_TRUE(crate->IsActive());
}

TEST_F(CrateTest, ItSpinsAndBobsWithItsGeom)
{
    Crate* crate = AddCrate(1, ZeroVector);
    ASSERT_TRUE(crate);
    // Steps of 37 ms sample the curve at uneven places. One swing takes 2 pi / 0.0025, about 2513
    // ms, so 5000 ms cover nearly two.
    for (double t = 0.0; t < 5000.0; t += 37.0) {
        crate->UpdateAt(t, 37.0f);
        const Vector3 at = crate->GetGeom()->GetPosition();
        // The geom must follow the drawn crate. At t = 628 the angle is about 1.57 and the sine 1,
        // so the geom is at its highest, 1.4 + 1.1 = 2.5.
        EXPECT_NEAR(at.y - 1.4f, 1.1f * std::sin(t * 0.0025), 1e-4) << t;
        EXPECT_LE(std::fabs(at.y - 1.4f), 1.1f + 1e-5f);
        // Spin and bob use the same angle, so the direction can be worked out from the time alone.
        EXPECT_NEAR(crate->GetDirection().x, std::cos(t * 0.0025), 1e-5);
        EXPECT_EQ(crate->GetVelocity(), crate->GetDirection());
    }
}

TEST_F(CrateTest, ACarDrivingThroughACratePicksItUp)
{
    // Crates are lifted by 1.4 over their spawn point, so -1.4 puts this one at height 0, level
    // with the car.
    Crate* crate = AddCrate(2, {0, -1.4f, 0});
    ASSERT_TRUE(crate);
    // At time 0 the bob is zero, which leaves the geom at exactly that height.
    crate->UpdateAt(0.0, 0.0f);
    Vehicle* car = SpawnCar({0, 0, -12}, UnitZ);
    ASSERT_TRUE(car);
    Place(*car, {0, 0, -12}, UnitZ, {0, 0, 30});
    // There is no floor here; with gravity the car would fall away below the crate.
    m_world->SetGravity(0, 0, 0);
    // A draw of 5 lies in the first band of 20 and gives item 0, the nitro.
    Crate::SetRandomDraw([] { return 5; });
    // At 30 a second the 12 units take 0.4 seconds, about 25 steps. The limit of 80 ends the loop
    // if the two never meet.
    for (int i = 0; i < 80 && crate->IsActive(); ++i) m_world->StepFrame(16.0);
    EXPECT_FALSE(crate->IsActive());
    EXPECT_EQ(car->GetItemManager().GetCurrentItem(), ItemNitro);
}

TEST_F(CrateTest, TheRecordCarriesPlaceAndKind)
{
    Crate* crate = AddCrate(1, {3, 4, 5});
    ASSERT_TRUE(crate);
    ByteStreamWriter writer;
    crate->Write(writer);
    // Three floats of 4 bytes for the place and one byte for the kind, which is therefore the
    // last, at index 12.
    ASSERT_EQ(writer.Size(), 13u);

    // A client's crate: the record, then the row of its kind, then the spawn.
    ByteStreamReader reader(writer.Data(), static_cast<std::uint32_t>(writer.Size()));
    auto* copy = dynamic_cast<Crate*>(Crate::MakeReceived(reader));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(reader.Ok());
    // The lift of 1.4 is in the received place once: 4 + 1.4 = 5.4, the same as on the host.
    EXPECT_EQ(copy->GetPosition(), (Vector3{3, 5.4f, 5}));
    EXPECT_EQ(copy->GetModelName(), "RedCrate");
    EXPECT_TRUE(copy->Respawns());
    ASSERT_NE(copy->GetGeom(), nullptr);
    EXPECT_EQ(copy->GetGeom()->GetData().kind, GeomSensor);

    // Hostile records: kinds that are no crate kind, a place that is no number.
    for (std::uint8_t kind : {3, 4, 255}) {
        std::vector<std::uint8_t> bytes = writer.Buffer();
        bytes.back() = kind;
        ByteStreamReader bad(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        Crate* target = m_entities->NewCrate();
        // Given a valid kind first, so the check below can show that a refused record leaves it as
        // it was.
        target->SetKind(Crate::KindItem);
        testing::internal::CaptureStdout();
        target->Read(bad);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(bad.Ok()) << int(kind);
        EXPECT_EQ(target->GetKind(), Crate::KindItem);
        target->Release();
    }
    // A refused record makes no crate: its place goes back to the pool.
    {
        std::vector<std::uint8_t> bytes(writer.Data(), writer.Data() + writer.Size());
        bytes.at(12) = 9;
        ByteStreamReader bad(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        testing::internal::CaptureStdout();
        EXPECT_EQ(Crate::MakeReceived(bad), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(bad.Ok());
        // A place given back is handed out again: after the Delete, NewCrate returns the same
        // pointer.
        Crate* next = m_entities->NewCrate();
        m_entities->Delete(next);
        EXPECT_EQ(m_entities->NewCrate(), next);
        m_entities->Delete(next);
    }
    std::vector<std::uint8_t> nan = writer.Buffer();
    // Floats are written with the high byte first, so these two bytes set all the exponent bits of
    // x and make it a NaN.
    nan[0] = nan[1] = 0xFF;
    ByteStreamReader bad(nan.data(), static_cast<std::uint32_t>(nan.size()));
    testing::internal::CaptureStdout();
    copy->Read(bad);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(bad.Ok());
    // The refused record leaves the crate at its old place; a NaN let through would spread to its
    // geom.
    EXPECT_EQ(copy->GetPosition(), (Vector3{3, 5.4f, 5}));
    // Rows outside the table give null on both sides. Row 3 does exist, but is empty.
    EXPECT_EQ(CratePrototypes::Row(4), nullptr);
    EXPECT_EQ(CratePrototypes::Row(-1), nullptr);
    m_entities->Delete(copy);
}

}  // namespace
