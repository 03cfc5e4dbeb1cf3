// The checkpoint editor's list reader over arbitrary text: whatever it reads, written out again
// it reads back to the same count, each position within the text's six decimals.
#include <cmath>
#include <string_view>
#include <vector>

#include "ai/editor/CpEditor.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<Vector3> positions;
    ParseCheckpointList(std::string_view(reinterpret_cast<const char*>(data), size), positions);
    FUZZ_CHECK(positions.size() <= size);
    for (const Vector3& p : positions) FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

    std::vector<Vector3> back;
    FUZZ_CHECK(ParseCheckpointList(FormatCheckpointList(positions), back));
    FUZZ_CHECK(back.size() == positions.size());
    auto near = [](float a, float b) { return std::abs(a - b) <= 5e-7f + 1e-6f * std::abs(a); };
    for (std::size_t i = 0; i < back.size(); ++i)
        FUZZ_CHECK(near(positions[i].x, back[i].x) && near(positions[i].y, back[i].y) && near(positions[i].z, back[i].z));
    return 0;
}
