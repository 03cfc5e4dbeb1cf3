// The race file reader over arbitrary text, applied to a race that checks what it is handed:
// every number finite, checkpoints in order, a grid that faces somewhere, colours in range and a
// colour cycle that always comes back.
#include <cmath>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "session/game/ColorCycle.h"
#include "session/game/LevelFile.h"
#include "session/game/RaceSetup.h"

namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class CheckingRace : public RaceSetup {
public:
    void AddCheckpoint(const Vector3& centre, int index) override
    {
        FUZZ_CHECK(Finite(centre));
        FUZZ_CHECK(index == checkpoints++);
    }
    void SetLaps(int) override {}
    void SetGoal(int goal) override { FUZZ_CHECK(goal == 1 || goal == 2); }
    void SetStartPosition(const Vector3& position) override { FUZZ_CHECK(Finite(position)); }
    void SetStartDirection(const Vector3& direction) override
    {
        FUZZ_CHECK(Finite(direction));
        FUZZ_CHECK(direction.x != 0.0f || direction.z != 0.0f);
    }
    void SetFallingThreshold(float height) override { FUZZ_CHECK(std::isfinite(height)); }
    bool LoadLevel(const std::string& map) override
    {
        FUZZ_CHECK(map.find('"') == std::string::npos);
        return true;
    }
    void LoadNavigationMesh() override {}
    ColorCycle& Colors() override { return colors; }

    int checkpoints = 0;
    ColorCycle colors;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = fuzz::OpenBytes(data, size);
    LevelFile race;
    FUZZ_CHECK(race.ReadLvl(file));
    std::fclose(file);

    for (const ColorKey& key : race.ColorKeys()) {
        FUZZ_CHECK(key.r >= 0.0f && key.r <= 1.0f && key.g >= 0.0f && key.g <= 1.0f && key.b >= 0.0f && key.b <= 1.0f);
        FUZZ_CHECK(std::isfinite(key.duration));
    }
    FUZZ_CHECK(std::isfinite(race.ColorSpeed()));

    CheckingRace target;
    const bool applied = race.ApplyTo(target);
    FUZZ_CHECK(applied == !race.Checkpoints().empty());
    FUZZ_CHECK(target.checkpoints == static_cast<int>(race.Checkpoints().size()));

    // The file's keys run as the game runs them: started, then advanced frame by frame and by
    // long jumps; every update returns.
    target.colors.Start(0.0f);
    for (float now : {0.0f, 16.0f, 1000.0f, 1.0e6f, 3.6e6f, 1.0e9f, -5.0f}) target.colors.Update(now);
    return 0;
}
