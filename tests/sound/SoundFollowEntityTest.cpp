// Sounds that belong to a world entity: they follow it, stay behind when its removal is pending,
// and end with it.
#include "sound/SoundFollowEntity.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SoundFixture.h"
#include "sound/SoundManager.h"
#include "support/StillEntity.h"
#include "world/EntityManager.h"

using namespace soundtest;
using platform::audio::Output;

namespace {

// An entity that moves and is released into its own pool, as the game's kinds are.
class Mover : public testsupport::StillEntity {
public:
    Mover() : StillEntity(NetObject::TypeProjectile) {}
    void Release() override { EntityManager::Instance()->Delete(this); }
    void CopyFrom(BEntity& other) override { other.Release(); }
};

class SoundFollowEntityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTone("data/Sounds/misc/tone.wav", 22050, 22050, 441.0);
        ASSERT_TRUE(m_sound->Initialize(44100, Output::Loopback));
    }

    Mover* NewMover(std::int32_t id)
    {
        Mover* mover = m_entities->New<Mover>();
        EXPECT_TRUE(m_entities->AddEntity(id, mover));
        return mover;
    }
    int PlayOwned(BEntity* owner, SoundCallback callback)
    {
        return m_sound->PlaySound("misc/tone.wav", nullptr, nullptr, 255, true, true, owner, callback);
    }

    TempWorkDir m_dir;
    std::unique_ptr<SoundManager> m_sound = std::make_unique<SoundManager>();
    std::unique_ptr<EntityManager> m_entities = std::make_unique<EntityManager>();
};

TEST_F(SoundFollowEntityTest, FollowsItsOwnerAndStaysBehindOnceItsRemovalIsPending)
{
    Mover* car = NewMover(1);
    car->SetPosition({3.0f, 0.0f, 4.0f});
    car->velocity = {1.0f, 2.0f, 3.0f};
    const int channel = PlayOwned(car, SoundFollowEntity);
    ASSERT_GE(channel, 0);
    m_sound->Update();
    EXPECT_EQ(m_sound->FindRecord(channel)->position, (Vector3{3.0f, 0.0f, 4.0f}));
    EXPECT_EQ(m_sound->FindRecord(channel)->velocity, (Vector3{1.0f, 2.0f, 3.0f}));
    car->SetPosition({5.0f, 0.0f, 4.0f});
    m_sound->Update();
    EXPECT_EQ(m_sound->FindRecord(channel)->position, (Vector3{5.0f, 0.0f, 4.0f}));

    // The game's entity manager tells the sounds which owners are on their way out.
    car->SetRemovalPending(true);
    car->SetPosition({50.0f, 0.0f, 4.0f});
    m_sound->Update();
    const SoundChannel* record = m_sound->FindRecord(channel);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->position, (Vector3{5.0f, 0.0f, 4.0f}));
    EXPECT_EQ(record->owner, nullptr);
    EXPECT_EQ(record->callback, nullptr);
    EXPECT_TRUE(m_sound->GetAudio().IsPlaying(channel));
}

TEST_F(SoundFollowEntityTest, ARecordWithoutAnOwnerIsLeftWhereItIs)
{
    SoundChannel record;
    record.position = {1.0f, 2.0f, 3.0f};
    SoundFollowEntity(record);
    EXPECT_EQ(record.position, (Vector3{1.0f, 2.0f, 3.0f}));
}

// Every way an entity can go: its own release, its removal by id, the end of a game, the end of
// the manager. Its sounds, following or not, stop with it; others play on.
TEST_F(SoundFollowEntityTest, AReleasedOwnerStopsItsSoundsAndLeavesNoPointerBehind)
{
    const std::function<void(EntityManager&, Mover*)> ends[] = {
        [](EntityManager&, Mover* m) { m->Release(); },
        [](EntityManager& em, Mover* m) { em.RemoveEntity(m->GetId()); },
        [](EntityManager& em, Mover*) { em.Shutdown(); },
    };
    for (std::size_t way = 0; way <= std::size(ends); ++way) {
        SCOPED_TRACE(way);
        m_entities->Init();
        Mover* car = NewMover(2);
        const int following = PlayOwned(car, SoundFollowEntity);
        const int owned = PlayOwned(car, nullptr);
        const int free = PlayOwned(nullptr, nullptr);
        ASSERT_TRUE(following >= 0 && owned >= 0 && free >= 0);
        m_sound->Update();
        if (way < std::size(ends)) ends[way](*m_entities, car);
        else m_entities.reset();
        for (const int channel : {following, owned}) {
            EXPECT_EQ(m_sound->FindRecord(channel), nullptr);
            EXPECT_FALSE(m_sound->GetAudio().IsPlaying(channel));
            EXPECT_FALSE(m_sound->GetAudio().IsReserved(channel));
        }
        EXPECT_TRUE(m_sound->GetAudio().IsPlaying(free));
        for (const auto& [index, record] : m_sound->GetChannels()) EXPECT_NE(record.owner, car);

        // The pool hands the same address to the next entity: the old sounds stay stopped.
        if (!m_entities) m_entities = std::make_unique<EntityManager>();
        m_entities->Init();
        Mover* next = NewMover(3);
        next->SetPosition({9.0f, 9.0f, 9.0f});
        m_sound->Update();
        EXPECT_EQ(m_sound->FindRecord(following), nullptr);
        m_sound->StopSound(free);
    }
}

}  // namespace
