/*
 * Drives the entity manager through its public calls: making entities in a pool for their kind,
 * mapping them under ids, walking them for updates and drawing, and releasing them. Each test gets
 * a fresh event manager and entity manager. Results are read back from the manager's lookups, from
 * the captured log text and from a shared journal in which the test kinds note their updates,
 * draws, releases and destructions. Posted events take effect only at Dispatch, so several tests
 * look at the state on both sides of that call.
 */
#include "EntityTestSupport.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "math/MatrixHelpers.h"
#include "render/Frustum.h"
#include "world/AddEntityEvent.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/RemoveEntityEvent.h"
#include "world/SphereGeom.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace entity_test;

namespace {

class EntityManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The journal outlives a single test, so without this reset the counts of an earlier test
        // would carry over.
        TheJournal() = Journal{};
        // The log has to be redirected before the manager is built, because its construction
        // writes the "entitymgr inited" line that the first test looks for.
        qlog::SetLogStream(&m_log);
        m_events = std::make_unique<EventManager>();
        m_manager = std::make_unique<EntityManager>();
    }

    void TearDown() override
    {
        // The entity manager goes before the event manager, the reverse of the order in SetUp. The
        // members are declared in that same order, so plain destruction would agree.
        m_manager.reset();
        m_events.reset();
        // The stream belongs to this fixture, so the log must let go of it before the fixture is
        // destroyed.
        qlog::SetLogStream(nullptr);
    }

    // A new crate mapped under id.
    TestCrate* AddCrate(std::int32_t id)
    {
        TestCrate* crate = m_manager->New<TestCrate>();
        // ASSERT_ macros need a void function, so a failure here is recorded but the test carries
        // on with the returned pointer.
        EXPECT_NE(crate, nullptr);
        EXPECT_TRUE(m_manager->AddEntity(id, crate));
        return crate;
    }

    std::string LogText() const { return m_log.str(); }

    std::ostringstream m_log;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<EntityManager> m_manager;
};

TEST_F(EntityManagerTest, ConstructionInitsAndNewEntitiesWaitUnmapped)
{
    EXPECT_TRUE(m_manager->IsInited());
    EXPECT_EQ(EntityManager::Instance(), m_manager.get());
    EXPECT_NE(LogText().find("entitymgr inited\n"), std::string::npos);

    TestVehicle* vehicle = m_manager->New<TestVehicle>();
    ASSERT_NE(vehicle, nullptr);
    // New only makes the entity inside its pool. It has no id and no lookup finds it until
    // AddEntity maps it, which also writes the id into the entity.
    EXPECT_EQ(vehicle->GetId(), BEntity::NoId);
    EXPECT_EQ(m_manager->GetEntityCount(), 0u);
    EXPECT_TRUE(m_manager->PoolOwns(vehicle));

    EXPECT_TRUE(m_manager->AddEntity(7, vehicle));
    EXPECT_EQ(vehicle->GetId(), 7);
    EXPECT_EQ(m_manager->GetEntity(7), vehicle);
    EXPECT_EQ(m_manager->GetEntity(8), nullptr);
}

TEST_F(EntityManagerTest, RemovingAnIdTwiceReleasesOnce)
{
    AddCrate(3);
    m_manager->RemoveEntity(3);
    m_manager->RemoveEntity(3);
    m_manager->RemoveEntity(99);
    // The second removal of 3 and the removal of the never mapped 99 find nothing and pass
    // quietly, so the journal holds a single 3.
    EXPECT_EQ(TheJournal().released, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(TheJournal().destroyed, 1);
    EXPECT_EQ(m_manager->GetEntity(3), nullptr);
}

TEST_F(EntityManagerTest, DuplicateIdReleasesTheNewcomerAndKeepsTheFirst)
{
    TestCrate* first = AddCrate(5);
    TestProp* second = m_manager->New<TestProp>();
    // A refused AddEntity still consumes the entity: the one destruction counted below is that of
    // second, so the pointer must not be used after this call.
    EXPECT_FALSE(m_manager->AddEntity(5, second));
    EXPECT_NE(LogText().find("<EntityManager::AddEntity>Duplicate Id's\n"), std::string::npos);
    EXPECT_EQ(m_manager->GetEntity(5), first);
    EXPECT_EQ(first->GetId(), 5);
    EXPECT_EQ(TheJournal().destroyed, 1);
    EXPECT_EQ(m_manager->GetEntityCount(), 1u);

    EXPECT_FALSE(m_manager->AddEntity(6, nullptr));
    EXPECT_NE(LogText().find("<EntityManager::AddEntity>Null Pointer.\n"), std::string::npos);
    EXPECT_EQ(m_manager->GetEntityCount(), 1u);
}

TEST_F(EntityManagerTest, AddEventSpawnsMapsAndAnnouncesOnlyWhatItMapped)
{
    std::vector<std::int32_t> announced;
    // The host broadcasts are a pair of callbacks: the first gets an entity that was added, the
    // second the id of one that was removed. Either may be null.
    m_manager->SetHostBroadcasts({[&](BEntity& e) { announced.push_back(e.GetId()); }, nullptr});

    TestCrate* crate = m_manager->New<TestCrate>();
    m_events->Post(std::make_unique<AddEntityEvent>(crate, 4));
    EXPECT_EQ(m_manager->GetEntity(4), nullptr);  // deferred to the dispatch
    m_events->Dispatch();
    EXPECT_EQ(m_manager->GetEntity(4), crate);
    // The spawn sees NoId while the broadcast sees 4, which fixes the order: spawn, then map under
    // the id, then announce.
    EXPECT_EQ(TheJournal().spawned, (std::vector<std::int32_t>{BEntity::NoId}));
    EXPECT_EQ(announced, (std::vector<std::int32_t>{4}));

    // The duplicate is released when it is refused: announcing it would hand the server freed
    // memory.
    m_events->Post(std::make_unique<AddEntityEvent>(m_manager->New<TestProp>(), 4));
    m_events->Post(std::make_unique<AddEntityEvent>(nullptr, 9));
    m_events->Dispatch();
    EXPECT_EQ(announced, (std::vector<std::int32_t>{4}));
    // The one destruction is the refused prop. The event with a null entity for id 9 maps nothing
    // and announces nothing.
    EXPECT_EQ(TheJournal().destroyed, 1);
    EXPECT_EQ(m_manager->GetEntityCount(), 1u);
}

TEST_F(EntityManagerTest, RemoveEventAnnouncesThenReleasesAtTheDispatch)
{
    std::vector<std::int32_t> announced;
    m_manager->SetHostBroadcasts({nullptr, [&](std::int32_t id) { announced.push_back(id); }});
    TestCrate* crate = AddCrate(2);
    AddCrate(3);

    crate->SetRemovalPending(true);
    m_events->Post(std::make_unique<RemoveEntityEvent>(crate));
    // Posting leaves the entity mapped and usable, even with its removal pending; only the
    // dispatch takes it out.
    EXPECT_EQ(m_manager->GetEntity(2), crate);
    m_events->Dispatch();
    EXPECT_EQ(m_manager->GetEntity(2), nullptr);
    EXPECT_EQ(TheJournal().released, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(announced, (std::vector<std::int32_t>{2}));
    EXPECT_NE(m_manager->GetEntity(3), nullptr);
}

TEST_F(EntityManagerTest, RemovalsLeftFromAnEndedGameDoNothing)
{
    std::vector<std::int32_t> announced;
    m_manager->SetHostBroadcasts({nullptr, [&](std::int32_t id) { announced.push_back(id); }});

    // Queued, then the game ends before the dispatch: the manager is not inited.
    m_events->Post(std::make_unique<RemoveEntityEvent>(AddCrate(1)));
    m_manager->Shutdown();
    EXPECT_FALSE(m_manager->IsInited());
    m_events->Dispatch();
    // This release comes from Shutdown. The dispatch after it adds no second one.
    EXPECT_EQ(TheJournal().released, (std::vector<std::int32_t>{1}));

    // Queued, then a new game starts and maps a new entity under the same id, which the pool
    // builds at the very same address: the old event must not take the newcomer with it.
    TestCrate* old = AddCrate(1);
    m_events->Post(std::make_unique<RemoveEntityEvent>(old));
    m_manager->Shutdown();
    m_manager->Init();
    TestCrate* newcomer = AddCrate(1);
    // The equal address is the point of the case: neither the id nor the pointer in the old event
    // can tell the newcomer from the entity it was posted for.
    EXPECT_EQ(static_cast<void*>(newcomer), static_cast<void*>(old));
    m_events->Dispatch();
    EXPECT_EQ(m_manager->GetEntity(1), newcomer);
    // The two releases belong to the two Shutdown calls. Shutdown does not use the removal
    // broadcast either, so nothing was announced.
    EXPECT_EQ(TheJournal().released, (std::vector<std::int32_t>{1, 1}));
    EXPECT_TRUE(announced.empty());
}

TEST_F(EntityManagerTest, UpdatesWalkInAscendingIdOrder)
{
    // Added out of order, so a walk in order of insertion would give 5, 1, 3 and fail.
    for (std::int32_t id : {5, 1, 3}) AddCrate(id);
    m_manager->UpdateAll();
    m_manager->UpdateAllRemote();
    EXPECT_EQ(TheJournal().updated, (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(TheJournal().updatedRemote, (std::vector<std::int32_t>{1, 3, 5}));
}

TEST_F(EntityManagerTest, AnUpdateThatRemovesEntitiesDoesNotDerailTheWalk)
{
    TestCrate* first = AddCrate(1);
    AddCrate(2);
    AddCrate(3);
    // Entity 1 removes its successor and then itself in the middle of the walk. An iterator kept
    // at the current entry or saved for the next one would point at an erased entry; the walk must
    // still reach 3, and must not update 2.
    first->onUpdate = [this] {
        m_manager->RemoveEntity(2);
        m_manager->RemoveEntity(1);
    };
    m_manager->UpdateAll();
    EXPECT_EQ(TheJournal().updated, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(m_manager->GetEntityCount(), 1u);
}

TEST_F(EntityManagerTest, DrawAllDrawsGeomlessAndVisibleAndCountsTheVisible)
{
    PhysicsWorld world;
    Frustum frustum;
    // The camera sits at the origin and looks along +z with a 45 degree field of view, seeing from
    // 1 to 1000. The spheres below start at z = -22, -23 and -25.
    frustum.Build(MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}),
                  MatrixPerspectiveFovLH(0.785398f, 4.0f / 3.0f, 1.0f, 1000.0f));

    AddCrate(1);
    AddCrate(4);
    for (std::int32_t id : {2, 3, 5}) {
        auto sphere = std::make_unique<SphereGeom>();
        ASSERT_TRUE(sphere->Create(world.GetSpace(), 1.0f));
        sphere->SetPosition({0.0f, 0.0f, -20.0f - float(id)});  // behind the camera
        AddCrate(id)->SetGeom(std::move(sphere));
    }
    // The result counts only entities whose geom passed the frustum. Crates 1 and 4 have no geom,
    // so they are drawn without a test and left out of the count.
    EXPECT_EQ(m_manager->DrawAll(frustum), 0);
    EXPECT_EQ(TheJournal().drawn, (std::vector<std::int32_t>{1, 4}));

    TheJournal().drawn.clear();
    // At z = 20 the sphere is well inside the view, so 3 is drawn in its place by id and the count
    // becomes 1.
    static_cast<SphereGeom*>(m_manager->GetEntity(3)->GetGeom())->SetPosition({0, 0, 20});
    EXPECT_EQ(m_manager->DrawAll(frustum), 1);
    EXPECT_EQ(TheJournal().drawn, (std::vector<std::int32_t>{1, 3, 4}));
}

TEST_F(EntityManagerTest, StaleEntitiesGetOneRemovalEach)
{
    for (std::int32_t id : {1, 2, 3}) AddCrate(id);
    // The snapshot carried 1 and 3.
    m_manager->GetEntity(1)->SetRefreshed(true);
    m_manager->GetEntity(3)->SetRefreshed(true);

    // The call uses up the refreshed flags: 1 and 3 lose theirs and stay, while 2, which had none,
    // is marked as pending and gets one queued event.
    m_manager->RemoveStaleEntities();
    EXPECT_EQ(m_events->QueuedCount(), 1u);
    EXPECT_TRUE(m_manager->GetEntity(2)->IsRemovalPending());
    EXPECT_FALSE(m_manager->GetEntity(1)->IsRefreshed());
    EXPECT_FALSE(m_manager->GetEntity(3)->IsRemovalPending());

    // The next snapshot carries 1 and 3 again; 2 is already on its way out.
    m_manager->GetEntity(1)->SetRefreshed(true);
    m_manager->GetEntity(3)->SetRefreshed(true);
    m_manager->RemoveStaleEntities();
    EXPECT_EQ(m_events->QueuedCount(), 1u);

    // A snapshot that carries nothing: 1 and 3 go too, each once.
    m_manager->RemoveStaleEntities();
    m_manager->RemoveStaleEntities();
    // The first of these two calls finds 1 and 3 without the flag and queues both, 1 + 2 = 3. The
    // second finds everything pending and adds nothing.
    EXPECT_EQ(m_events->QueuedCount(), 3u);

    m_events->Dispatch();
    EXPECT_EQ(m_manager->GetEntityCount(), 0u);
    // Releases follow the order of the queue, not of the ids: 2 was queued a snapshot earlier.
    EXPECT_EQ(TheJournal().released, (std::vector<std::int32_t>{2, 1, 3}));
}

TEST_F(EntityManagerTest, ClearRefreshFlagsClearsEveryFlag)
{
    for (std::int32_t id : {1, 2}) AddCrate(id)->SetRefreshed(true);
    m_manager->ClearRefreshFlags();
    for (std::int32_t id : {1, 2}) EXPECT_FALSE(m_manager->GetEntity(id)->IsRefreshed());
}

// Each kind's next allocation takes the lowest address freed in its own pool.
template <class Kind>
void ExpectLowestFreedAddressReused(EntityManager& manager)
{
    Kind* a = manager.New<Kind>();
    Kind* b = manager.New<Kind>();
    Kind* c = manager.New<Kind>();
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(manager.AddEntity(100, a) && manager.AddEntity(101, b) && manager.AddEntity(102, c));
    // Freed in the order c, a, b, so reusing the latest freed would give b first and reusing the
    // earliest freed would give c. Only picking the lowest address gives a, b, c.
    manager.RemoveEntity(102);
    manager.RemoveEntity(100);
    manager.RemoveEntity(101);
    EXPECT_EQ(manager.New<Kind>(), a);
    EXPECT_EQ(manager.New<Kind>(), b);
    EXPECT_EQ(manager.New<Kind>(), c);
}

TEST_F(EntityManagerTest, EveryKindsPoolReusesItsLowestFreedAddress)
{
    // Interleaved kinds, so a shared pool would hand out another kind's memory.
    TestCrate* crate = m_manager->New<TestCrate>();
    TestProp* prop = m_manager->New<TestProp>();
    // The cast changes only the type, and with it the pool that is asked. The prop pool must not
    // claim an address that the crate pool handed out.
    EXPECT_FALSE(m_manager->PoolOwns(reinterpret_cast<TestProp*>(crate)));
    EXPECT_TRUE(m_manager->PoolOwns(prop));

    ExpectLowestFreedAddressReused<TestCrate>(*m_manager);
    ExpectLowestFreedAddressReused<TestProp>(*m_manager);
    ExpectLowestFreedAddressReused<TestProjectile>(*m_manager);
    ExpectLowestFreedAddressReused<TestVehicle>(*m_manager);
}

TEST_F(EntityManagerTest, PoolsGrowPastTheirFirstBlock)
{
    std::vector<TestProjectile*> shots;
    for (int i = 0; i < 100; ++i) {
        shots.push_back(m_manager->New<TestProjectile>());
        ASSERT_NE(shots.back(), nullptr);
        ASSERT_TRUE(m_manager->AddEntity(i, shots.back()));
    }
    m_manager->Shutdown();
    EXPECT_EQ(TheJournal().destroyed, 100);
}

TEST_F(EntityManagerTest, AConstructorThatThrowsGivesItsElementBack)
{
    TestCrate* crate = m_manager->New<TestCrate>(false);
    ASSERT_NE(crate, nullptr);
    // Gives the element back, so the pool now has a free one at a known address for the throwing
    // constructor to take.
    crate->Release();
    EXPECT_THROW(m_manager->New<TestCrate>(true), std::runtime_error);
    // Getting the same address again shows that the failed construction did not keep the element.
    EXPECT_EQ(m_manager->New<TestCrate>(false), crate);
}

TEST_F(EntityManagerTest, ShutdownReleasesInIdOrderAndInitForgetsWithoutReleasing)
{
    for (std::int32_t id : {9, 4, 6}) AddCrate(id);
    m_manager->Shutdown();
    EXPECT_EQ(TheJournal().released, (std::vector<std::int32_t>{4, 6, 9}));
    EXPECT_EQ(m_manager->GetEntityCount(), 0u);
    EXPECT_FALSE(m_manager->IsInited());

    m_manager->Init();
    AddCrate(1);
    AddCrate(2);
    // Init on a running manager empties the map without releasing: crates 1 and 2 can no longer be
    // found by id but still live in their pool, so the destroyed count stays at the 3 from
    // Shutdown.
    m_manager->Init();
    EXPECT_TRUE(m_manager->IsInited());
    EXPECT_EQ(m_manager->GetEntityCount(), 0u);
    EXPECT_EQ(TheJournal().destroyed, 3);

    // What Init let go of, and what was made and never mapped, goes with the pools.
    m_manager->New<TestVehicle>();
    m_manager.reset();
    // 3 from the Shutdown, crates 1 and 2 that Init let go of, and the vehicle that was never
    // mapped: 6.
    EXPECT_EQ(TheJournal().destroyed, 6);
    EXPECT_EQ(EntityManager::Instance(), nullptr);
}

TEST_F(EntityManagerTest, AnEntityGivenToTheWrongPoolIsLeftAlone)
{
    // A kind whose Release names another kind's pool.
    m_manager->New<TestProp>();
    TestCrate* crate = m_manager->New<TestCrate>();
    // The prop pool is asked to delete a crate. It logs and refuses, so the crate is neither
    // destroyed nor lost to its own pool.
    m_manager->Delete(reinterpret_cast<TestProp*>(crate));
    EXPECT_NE(LogText().find("did not make it"), std::string::npos);
    EXPECT_EQ(TheJournal().destroyed, 0);
    EXPECT_TRUE(m_manager->PoolOwns(crate));
}

TEST_F(EntityManagerTest, PickupMessageIsCutToItsBuffer)
{
    EXPECT_EQ(m_manager->GetMessage(), "");
    m_manager->SetMessage("Picked up a Rocket Launcher");
    EXPECT_EQ(m_manager->GetMessage(), "Picked up a Rocket Launcher");
    m_manager->SetMessage(std::string(400, 'x'));
    // An overlong message is no error: the first MaxMessageLength characters are kept and the rest
    // dropped.
    EXPECT_EQ(m_manager->GetMessage(), std::string(EntityManager::MaxMessageLength, 'x'));
}

}  // namespace
