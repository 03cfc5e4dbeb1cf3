// A client-to-server message over arbitrary bytes, as the host receives it from a remote player:
// framed and decoded at once, then handled at the next dispatch. Checked: a refused message posts
// nothing, and whatever arrives leaves the sender's controls sound (13 bits, a weapon slot that
// names a weapon, a finite unit aim); no other player's controls change.
#include "app/EventManager.h"
#include "app/Log.h"
#include "fuzz/support/FuzzSupport.h"
#include "math/ByteStreamReader.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "world/EntityManager.h"

#include <cmath>
#include <exception>
#include <sstream>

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
    Player* host = players.CreatePlayer(1, 0, "Blah");
    Player* remote = players.CreatePlayer(2, 5, "Hello");
    FUZZ_CHECK(host && remote);

    bool posted = false;
    try {
        static const std::uint8_t none = 0;
        ByteStreamReader reader(size ? data : &none, static_cast<std::uint32_t>(size));
        posted = DispatchCLEvent(reader, 5);
    } catch (const std::exception&) {
        posted = false;
    }
    FUZZ_CHECK(events.QueuedCount() == (posted ? 1u : 0u));
    events.Dispatch();

    FUZZ_CHECK(remote->inputBits <= Player::InputMask);
    FUZZ_CHECK(remote->weaponSlot < Player::WeaponSlots);
    const Vector3 a = remote->aim;
    FUZZ_CHECK(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
    FUZZ_CHECK(std::fabs(a.Length() - 1.0f) < 1e-3f);
    FUZZ_CHECK(host->inputBits == 0 && host->weaponSlot == 0 && host->aim.x == 1.0f);
    return 0;
}
