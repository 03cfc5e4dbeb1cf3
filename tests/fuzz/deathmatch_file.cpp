// The deathmatch file reader over arbitrary text, applied to a session without a level: every
// announced spawn point is taken and finite, colours stay in range, and the colour cycle the file
// gives always comes back from its updates.
#include <cmath>

#include "fuzz/support/FuzzSupport.h"
#include "session/game/DeathmatchSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = fuzz::OpenBytes(data, size);
    DeathmatchFile contents;
    contents.Read(file, "deathmatch file");
    std::fclose(file);

    for (const Vector3& p : contents.spawnPoints) FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    for (const ColorKey& key : contents.colorKeys) {
        FUZZ_CHECK(key.r >= 0.0f && key.r <= 1.0f && key.g >= 0.0f && key.g <= 1.0f && key.b >= 0.0f && key.b <= 1.0f);
        FUZZ_CHECK(std::isfinite(key.duration));
    }
    FUZZ_CHECK(std::isfinite(contents.colorSpeed));
    if (contents.hasMap) FUZZ_CHECK(contents.map.find('"') == std::string::npos);

    // Without a level manager a MAP cannot load; without one the file applies whole.
    DeathmatchSession session;
    const bool applied = session.Apply(contents);
    FUZZ_CHECK(applied == !contents.hasMap);
    if (applied) {
        FUZZ_CHECK(session.GetSpawnPoints().size() == contents.spawnPoints.size());
        session.SetRules(5, 1000);
        FUZZ_CHECK(!session.GetSpawnPoints().empty());
        session.Colors().Start(0.0f);
        for (float now : {0.0f, 16.0f, 1000.0f, 1.0e6f, 1.0e9f, -5.0f}) session.Colors().Update(now);
    }
    return 0;
}
