// The mesh builder's file over arbitrary bytes: a refused file leaves the builder that was loaded
// before; an accepted one holds cells whose corners are shared both ways, saves back to bytes
// that read the same, and exports a mesh whose every index lies inside its table with neighbours
// on both sides.
#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "fuzz/support/FuzzSupport.h"

#include <algorithm>

namespace {

// Compares addresses, not contents: cells and vertices refer to each other by pointer, so an equal
// copy elsewhere does not count.
template <typename T>
bool Has(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool Below(const std::vector<std::uint16_t>& list, std::size_t limit)
{
    for (std::uint16_t index : list)
        if (index >= limit) return false;
    return true;
}

// Two triangles make a 4 by 4 square in the xz plane, split along the diagonal from corner 0 to
// corner 2. They share those two corners, so the kept state includes vertices that belong to more
// than one cell. Both discard switches are off, so neither filter applies to this small shape.
void Previous(NavMeshBuilder& builder)
{
    RecordArray<FileVertex> vertices(4);
    vertices[1].position = {4, 0, 0};
    vertices[2].position = {4, 0, 4};
    vertices[3].position = {0, 0, 4};
    std::vector<TriangleGroup> groups(1);
    groups[0].triangles.resize(2);
    groups[0].triangles[0].index = {0, 1, 2};
    groups[0].triangles[1].index = {0, 2, 3};
    BuilderParameters parameters = BuilderParameters::EditorDefaults();
    parameters.areaDiscard = parameters.perimeterDiscard = false;
    builder.Construct(vertices, groups, parameters);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    file.Assign(data, size);

    NavMeshBuilder builder;
    Previous(builder);
    const std::vector<std::uint8_t> before = builder.FileBytes();
    if (!builder.LoadFile(file.Path())) {
        FUZZ_CHECK(builder.FileBytes() == before);
        return 0;
    }

    for (const BuilderCell& cell : builder.Cells()) {
        for (const BuilderVertex* vertex : cell.vertices) {
            FUZZ_CHECK(Has(vertex->cells, &cell));
            // A count of exactly one also rules out a cell that lists the same corner twice.
            FUZZ_CHECK(std::count(cell.vertices.begin(), cell.vertices.end(), vertex) == 1);
        }
    }
    // The loop above goes from cells to vertices; this one goes back. Both are needed, since a
    // vertex could still list a cell that does not use it.
    for (const auto& [key, vertex] : builder.Vertices())
        for (const BuilderCell* cell : vertex.cells) FUZZ_CHECK(Has(cell->vertices, &vertex));

    const std::vector<std::uint8_t> saved = builder.FileBytes();
    NavMeshBuilder again;
    FUZZ_CHECK(again.ReadFileBytes(saved.data(), saved.size()));
    NavMeshBuilder third;
    const std::vector<std::uint8_t> resaved = again.FileBytes();
    FUZZ_CHECK(third.ReadFileBytes(resaved.data(), resaved.size()));
    // The comparison is made after two rounds of reading and saving. The middle save only has to
    // be readable; its bytes may differ from the first, so an order that flips on one round and
    // flips back on the next is accepted.
    FUZZ_CHECK(third.FileBytes() == saved);

    NavMesh mesh;
    std::vector<BuilderCell*> table;
    // A refused export must leave both outputs empty, so a caller never sees a partial mesh or a
    // table without its cells.
    if (!builder.Export(mesh, &table, true, true, 0, 85)) {
        FUZZ_CHECK(mesh.cells.empty() && table.empty());
        return 0;
    }
    FUZZ_CHECK(table.size() == mesh.cells.size());
    for (std::size_t i = 0; i < mesh.cells.size(); ++i) {
        const NavCell& cell = mesh.cells[i];
        FUZZ_CHECK(cell.vertices.size() >= 3);
        FUZZ_CHECK(Below(cell.vertices, mesh.vertices.size()));
        // This has to come before the loop below, which uses each neighbour as an index into
        // mesh.cells.
        FUZZ_CHECK(Below(cell.neighbours, mesh.cells.size()));
        for (std::uint16_t n : cell.neighbours) {
            const auto& back = mesh.cells[n].neighbours;
            // No cell neighbours itself, and each link is returned exactly once: if cell 2 lists
            // cell 5, cell 5 must list cell 2 one time.
            FUZZ_CHECK(n != i && std::count(back.begin(), back.end(), static_cast<std::uint16_t>(i)) == 1);
        }
    }
    for (const NavVertex& vertex : mesh.vertices) {
        // A vertex that no cell uses must not be exported.
        FUZZ_CHECK(!vertex.cells.empty());
        FUZZ_CHECK(Below(vertex.cells, mesh.cells.size()));
    }
    const std::vector<std::uint8_t> meshBytes = mesh.FileBytes();
    NavMesh readBack;
    // Only readability is checked here: what Export builds has to satisfy the mesh reader's own
    // rules.
    FUZZ_CHECK(readBack.ReadFileBytes(meshBytes.data(), meshBytes.size()));
    return 0;
}
