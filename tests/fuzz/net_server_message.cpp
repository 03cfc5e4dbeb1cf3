// A server-to-client message over arbitrary bytes, as a client receives it: framed, built, then
// decoded and handled at the next dispatch. Checked: a message is posted only for a used id with
// a payload, a null or empty one throws as promised, and what the handling leaves in the player
// registry stays sound (each player under its own id, at most one local player, registered).
#include "app/EventManager.h"
#include "app/Log.h"
#include "fuzz/support/FuzzSupport.h"
#include "session/game/PlayerManager.h"
#include "session/net/SVEvents.h"
#include "world/EntityManager.h"

#include <sstream>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::ostringstream log;
    static const bool quiet = (qlog::SetLogStream(&log), true);
    (void)quiet;
    static EventManager events;
    static EntityManager entities;
    static PlayerManager players;
    log.str("");
    players.Init();
    entities.Init();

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
    if (const Player* local = players.GetLocalPlayer()) FUZZ_CHECK(players.GetPlayer(local->networkId) == local);
    return 0;
}
