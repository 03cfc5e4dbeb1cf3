// A server-to-client message over arbitrary bytes, as a client in a running deathmatch receives
// it: framed, built, then decoded and handled at the next dispatch. Checked: a message is posted
// only for a used id with a payload, a null or empty one throws as promised, what the handling
// leaves in the player registry stays sound (each player under its own id, at most one local
// player, registered), every mapped entity is of a kind this client can receive under a host's
// id, and the match keeps a plain name.
#include "app/EventManager.h"
#include "app/Log.h"
#include "fuzz/support/FuzzSupport.h"
#include "math/ByteStreamReader.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/PlayerManager.h"
#include "session/net/SVEvents.h"
#include "support/StillEntity.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"

#include <sstream>
#include <stdexcept>

namespace {

// A crate as its record reads: a position and a kind of 0 to 2; anything else is refused.
class RecordCrate : public testsupport::StillEntity {
public:
    RecordCrate() : StillEntity(TypeCrate) {}
    void Read(ByteStreamReader& reader) override
    {
        Vector3 p;
        std::uint8_t kind = 0;
        if (!ReadVector3(reader, p) || !reader.ReadUInt8(kind)) return;
        if (kind > 2) reader.SetFailed();
    }
    void Release() override { EntityManager::Instance()->Delete(this); }
};

BEntity* MakeCrate(ByteStreamReader& reader)
{
    RecordCrate* crate = EntityManager::Instance()->New<RecordCrate>();
    crate->Read(reader);
    if (reader.Ok()) return crate;
    crate->Release();
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::ostringstream log;
    static const bool quiet = (qlog::SetLogStream(&log), true);
    (void)quiet;
    static EventManager events;
    static EntityManager entities;
    static PlayerManager players;
    static PhysicsWorld world;
    static const bool kinds = (EntityManager::SetRecordKind(NetObject::TypeCrate, {&MakeCrate, nullptr}), true);
    (void)kinds;
    log.str("");
    players.Init();
    entities.Shutdown();
    entities.Init();
    DeathmatchSession session;
    session.SetName("Arena");
    // One crate already mapped, so entries can refresh it as well as make new ones.
    RecordCrate* mapped = entities.New<RecordCrate>();
    entities.AddEntity(1, mapped);

    bool posted = false;
    try {
        posted = DispatchSVEvent(data, size);
    } catch (const std::underflow_error&) {
        FUZZ_CHECK(size == 0);
    } catch (const std::invalid_argument&) {
        FUZZ_CHECK(size == 1 || data == nullptr);
    }
    if (posted) FUZZ_CHECK(size >= 2 && data[0] < SVEventIds && SVEventRegistry()[data[0]]);
    FUZZ_CHECK(events.QueuedCount() == (posted ? 1u : 0u));
    for (int i = 0; i < 3; ++i) events.Dispatch();

    for (const auto& [id, player] : players.GetPlayers()) FUZZ_CHECK(player && player->networkId == id);
    for (const auto& [id, entity] : entities.GetEntities()) {
        FUZZ_CHECK(id >= 1 && entity->GetId() == id);
        FUZZ_CHECK(EntityManager::GetRecordKind(entity->GetType()) != nullptr);
    }
    FUZZ_CHECK(session.GetName() == "Arena" || DeathmatchSession::IsPlainName(session.GetName()));
    if (const Player* local = players.GetLocalPlayer()) FUZZ_CHECK(players.GetPlayer(local->networkId) == local);
    return 0;
}
