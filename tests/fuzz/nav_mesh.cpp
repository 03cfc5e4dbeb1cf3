// The navigation mesh file over arbitrary bytes: a refused file leaves the mesh that was loaded
// before; an accepted one keeps every index inside its table, saves back to bytes that read the
// same, and serves the collision mesh and the route lookups.
#include "ai/NavMesh.h"
#include "ai/NavTriMeshGeom.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

// The limit itself is out of range: with 3 vertices, index 2 passes and 3 fails. An empty list
// passes even when the limit is 0.
bool Below(const std::vector<std::uint16_t>& list, std::size_t limit)
{
    for (std::uint16_t index : list)
        if (index >= limit) return false;
    return true;
}

// One triangle with a 1 by 1 route table. Cells, vertices and routes all hold something, so a
// refused load that clears or overwrites any of them shows up when the bytes are compared.
NavMesh Previous()
{
    NavMesh mesh;
    mesh.cells.resize(1);
    mesh.cells[0].vertices = {0, 1, 2};
    mesh.vertices.resize(3);
    mesh.vertices[1].position = {1, 0, 0};
    mesh.vertices[2].position = {0, 0, 1};
    mesh.routes = {0};
    return mesh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    file.Assign(data, size);

    NavMesh mesh = Previous();
    const std::vector<std::uint8_t> before = mesh.FileBytes();
    if (!mesh.LoadFile(file.Path())) {
        FUZZ_CHECK(mesh.FileBytes() == before);
        return 0;
    }

    const std::size_t cellCount = mesh.cells.size();
    FUZZ_CHECK(cellCount <= NavMesh::MaxCells);
    for (const NavCell& cell : mesh.cells) {
        FUZZ_CHECK(Below(cell.vertices, mesh.vertices.size()));
        FUZZ_CHECK(Below(cell.neighbours, cellCount));
        // Links are not filled by loading, so a cell fresh from a file must have none.
        FUZZ_CHECK(cell.links.empty());
    }
    for (const NavVertex& vertex : mesh.vertices) FUZZ_CHECK(Below(vertex.cells, cellCount));
    // The route table is either absent or square, one entry for each pair of cells: 3 cells need 9
    // entries.
    FUZZ_CHECK(mesh.routes.empty() || mesh.routes.size() == cellCount * cellCount);
    // NoRoute marks a pair with no way between them and is exempt from the range test; any other
    // entry is the index of a cell.
    for (std::uint16_t next : mesh.routes) FUZZ_CHECK(next == NavMesh::NoRoute || next < cellCount);

    const std::vector<std::uint8_t> saved = mesh.FileBytes();
    NavMesh again;
    FUZZ_CHECK(again.ReadFileBytes(saved.data(), saved.size()));
    // Comparing bytes covers everything the format stores without naming each field.
    FUZZ_CHECK(again.FileBytes() == saved);

    // At most 8 starting cells are tried, which bounds the lookups for a big mesh. With no cells
    // the body never runs, so cellCount - 1 is not computed from zero.
    for (std::uint32_t from = 0; from < cellCount && from < 8; ++from) {
        const std::uint16_t next = mesh.NextCell(from, static_cast<std::uint32_t>(cellCount - 1));
        FUZZ_CHECK(next == NavMesh::NoRoute || next < cellCount);
    }
    // The cell count is the first index past the end, so the lookup must answer NoRoute instead of
    // reading outside the table. In a mesh without cells, the start 0 is out of range too.
    FUZZ_CHECK(mesh.NextCell(0, static_cast<std::uint32_t>(cellCount)) == NavMesh::NoRoute);

    NavTriMeshGeom geom;
    if (geom.BuildFromNavMesh(nullptr, mesh)) {
        // Each collision triangle must lead back to a real cell. The sign is tested first, because
        // a negative number cast to size_t would turn into a huge one.
        for (std::uint32_t t = 0; t < geom.TriangleCount(); ++t) {
            const std::int32_t cell = geom.GetCell(static_cast<std::int32_t>(t));
            FUZZ_CHECK(cell >= 0 && static_cast<std::size_t>(cell) < cellCount);
        }
    }
    return 0;
}
