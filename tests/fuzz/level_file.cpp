// The level file reader over arbitrary bytes, with the promises a loaded level makes to the
// drawing and the physics.
#include "fuzz/support/FuzzSupport.h"
#include "world/BinaryLevelFile.h"

namespace {

// Depth counts from 0 at the root, so a node exactly at kMaxQuadTreeDepth passes and its child
// would fail. The test comes before the descent, so a tree that is too deep is reported at the
// first node past the limit.
void CheckNode(const QuadTreeFileNode& node, std::uint32_t vertexCount, int depth)
{
    FUZZ_CHECK(depth <= kMaxQuadTreeDepth);
    // The result is compared with 0 because a bad triangle can sit at position 0; only a negative
    // result means none was found.
    for (const TriangleGroup& group : node.groups) FUZZ_CHECK(FindTriangleOutOfRange(group, vertexCount) < 0);
    if (!node.HasChildren()) return;
    for (const auto& child : node.children) {
        FUZZ_CHECK(child != nullptr);
        CheckNode(*child, vertexCount, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    file.Assign(data, size);

    BinaryLevelFile level;
    if (!level.Load(file.Path())) return 0;

    for (const TriangleGroup& group : level.Groups()) FUZZ_CHECK(FindTriangleOutOfRange(group, level.VertexCount()) < 0);
    for (const MaterialRecord& material : level.Materials()) FUZZ_CHECK(IsSafeTextureName(material.TextureName()));
    for (const LevelEntityRecord& object : level.LevelEntities()) FUZZ_CHECK(object.HasTerminatedName());
    // A level may load without a tree, and then there is nothing to walk.
    if (level.Root()) CheckNode(*level.Root(), level.VertexCount(), 0);
    return 0;
}
