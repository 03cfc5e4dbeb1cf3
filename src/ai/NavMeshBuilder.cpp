/*
 * Turns a level's triangles into linked drivable cells and exports them as a NavMesh. Construct
 * merges nearby corners into shared vertices, makes the cells and has Optimise drop those the
 * parameters rule out; Link joins cells that share an edge, and Export numbers what it keeps.
 * Cells and vertices point at each other, so both sides of a tie change together and the elements
 * must keep their addresses. A saved builder holds only corner positions and two flags per cell:
 * areas are computed again on reading, and neighbours return when Link next runs, as it does in
 * Export.
 */
#include "ai/NavMeshBuilder.h"

#include "ai/NavMesh.h"
#include "ai/MeshFile.h"
#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "world/BinaryLevelFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>

namespace {

template <typename T>
bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
void Erase(std::vector<T*>& list, const T* item)
{
    // Takes out every copy and keeps the order of the rest; an absent item changes nothing.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

std::vector<BuilderCell*>& ListOf(BuilderCell& cell, int list)
{
    // Any value but ManualList means the neighbours, so a caller that wants both lists asks twice,
    // as RemoveLink does.
    return list == BuilderCell::ManualList ? cell.manualLinks : cell.neighbours;
}

// A corner's bucket when no snapping shares it: every such corner is a vertex of its own.
constexpr std::int64_t kUnsnappedKey = 0;
// Lengths too large (or not numbers) to bucket all go to one far bucket.
constexpr std::int64_t kFarKey = std::numeric_limits<std::int64_t>::max() - 1;

// A position's bits, with -0 taken as 0, so equal positions meet in the read's lookup.
struct PositionBits {
    std::array<std::uint32_t, 3> bits;
    bool operator==(const PositionBits&) const = default;
};

PositionBits BitsOf(const Vector3& p)
{
    PositionBits out{};
    const float values[3] = {p.x == 0.0f ? 0.0f : p.x, p.y == 0.0f ? 0.0f : p.y, p.z == 0.0f ? 0.0f : p.z};
    std::memcpy(out.bits.data(), values, sizeof values);
    return out;
}

struct PositionHash {
    std::size_t operator()(const PositionBits& p) const
    {
        // Positions that share a hash cost only time: the map still compares all three words
        // before a vertex is shared.
        return (std::size_t{p.bits[0]} * 73856093u) ^ (std::size_t{p.bits[1]} * 19349663u) ^
               (std::size_t{p.bits[2]} * 83492791u);
    }
};

}  // namespace

BuilderParameters BuilderParameters::EditorDefaults()
{
    // The fields not set here keep the struct's own initial values. With these minimums a right
    // triangle with legs 6 and 8 (area 24, perimeter 24) passes both, while one with legs 5 and 7
    // (area 17.5, perimeter about 20.6) is too small by area alone.
    BuilderParameters parameters;
    parameters.snapDistance = 1.0f;
    parameters.minArea = 20.0f;
    parameters.minPerimeter = 20.0f;
    return parameters;
}

void BuilderCell::AddLink(BuilderCell* other, int list)
{
    // A link is held by both cells or by neither. Null and the cell itself are ignored, and a
    // repeated call adds nothing, so Link may meet the same pair from either side.
    if (!other || other == this) return;
    std::vector<BuilderCell*>& mine = ListOf(*this, list);
    std::vector<BuilderCell*>& theirs = ListOf(*other, list);
    if (!Contains(mine, other)) mine.push_back(other);
    if (!Contains(theirs, this)) theirs.push_back(this);
}

void BuilderCell::RemoveLink(BuilderCell* other, int list)
{
    if (!other) return;
    // A pair taken out of the neighbours alone comes back at the next Link if it is still in the
    // manual links or still shares an edge.
    for (int l : {NeighbourList, ManualList}) {
        if (list != BothLists && list != l) continue;
        Erase(ListOf(*this, l), other);
        Erase(ListOf(*other, l), this);
    }
}

void BuilderCell::AddVertex(BuilderVertex* vertex)
{
    // A corner met twice is kept once. A triangle with two corners snapped together therefore ends
    // with two vertices, gets area 0 from ComputeGeometry and is removed by CleanMesh.
    if (!vertex || Contains(vertices, vertex)) return;
    vertices.push_back(vertex);
    vertex->cells.push_back(this);
}

void BuilderCell::ComputeGeometry()
{
    // Zeroed first, so a cell of fewer than three corners is left with area 0, which CleanMesh
    // looks for. Call this again whenever the corners change: the discards and the export read the
    // stored values.
    area = 0.0f;
    perimeter = 0.0f;
    normal = ZeroVector;
    centre = ZeroVector;
    const std::size_t n = vertices.size();
    if (n < 3) return;
    Vector3 sum;
    for (std::size_t i = 0; i < n; ++i) {
        sum += vertices[i]->position;
        // Each corner is measured from the one before it, and corner 0 from the last: with n = 3,
        // (0 + 3 - 1) % 3 is 2, which closes the outline.
        perimeter += Length(vertices[i]->position - vertices[(i + n - 1) % n]->position);
    }
    centre = sum / static_cast<float>(n);
    const Vector3& p0 = vertices[0]->position;
    // The order of the first three corners decides which side the normal points to, and so the
    // tilt that CellTiltDiscard sees.
    normal = Normalize(Cross(vertices[1]->position - p0, vertices[2]->position - p0));
    float twice = 0.0f;
    // A fan of triangles from corner 0, each cross product being twice an area: four corners give
    // 0-1-2 and 0-2-3. Legs of 6 and 8 give a cross product of length 48 and an area of 24.
    for (std::size_t k = 1; k + 1 < n; ++k)
        twice += Length(Cross(vertices[k]->position - p0, vertices[k + 1]->position - p0));
    area = 0.5f * twice;
}

void NavMeshBuilder::Clear()
{
    m_cells.clear();
    m_vertices.clear();
    m_cellCounter = 0;
}

std::int64_t NavMeshBuilder::KeyFor(float length) const
{
    const double s = m_parameters.snapDistance;
    // Written as a negation so that a snap distance that is not a number also means no snapping.
    if (!(s > 0.0)) return kUnsnappedKey;
    // Buckets are whole multiples of the snap distance, so a neighbouring bucket is found by its
    // index, not by a float key that adding the distance may miss.
    const double q = std::floor(double(length) / s + 0.5);
    // Keeps the cast below within 64 bits. A length that is not a number fails the comparison too
    // and lands in the far bucket.
    if (!(std::fabs(q) < 4.0e18)) return kFarKey;
    // With a snap distance of 1, length 10.4 gets key 10 and length 10.6 gets key 11.
    return static_cast<std::int64_t>(q);
}

BuilderVertex* NavMeshBuilder::AddVertex(const Vector3& position, std::int64_t key)
{
    // Always makes a new vertex; finding one to share is left to FindOrAddVertex and to the
    // position lookup in Read. The key must come from KeyFor with the current snap distance, or
    // later searches look in the wrong bucket.
    BuilderVertex vertex;
    vertex.position = position;
    vertex.key = key;
    vertex.length = Length(position);
    // Equal keys keep their insertion order.
    return &m_vertices.emplace_hint(m_vertices.upper_bound(key), key, std::move(vertex))->second;
}

BuilderVertex* NavMeshBuilder::FindOrAddVertex(const Vector3& position)
{
    const float s = m_parameters.snapDistance;
    if (!(s > 0.0f)) return AddVertex(position, kUnsnappedKey);
    const std::int64_t key = KeyFor(Length(position));
    // Any corner within s has its length within s of this one, so it lies in this bucket or in
    // one of the two beside it. The closest one wins, whichever was added first.
    BuilderVertex* best = nullptr;
    // Starting at s with a strict comparison means a corner exactly s away is not merged.
    float bestDistance = s;
    // With s = 1, a corner of length 10.6 (key 11) searches keys 10 to 12 and so meets one of
    // length 10.4 (key 10). The two guards keep the neighbouring keys from overflowing.
    const std::int64_t first = key > std::numeric_limits<std::int64_t>::min() ? key - 1 : key;
    const std::int64_t last = key < kFarKey ? key + 1 : key;
    for (auto it = m_vertices.lower_bound(first); it != m_vertices.end() && it->first <= last; ++it) {
        // Equal length does not mean equal place, since corners on opposite sides of the origin
        // share a bucket; the real distance decides.
        const float distance = Length(it->second.position - position);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &it->second;
        }
    }
    return best ? best : AddVertex(position, key);
}

BuilderCell* NavMeshBuilder::AddCell(std::uint16_t id)
{
    // New cells go to the front, so the list, and with it the export order, runs from the newest
    // cell to the oldest.
    m_cells.emplace_front();
    m_cells.front().id = id;
    return &m_cells.front();
}

void NavMeshBuilder::RemoveCell(BuilderCell* cell)
{
    RemoveCellsIf([cell](const BuilderCell& c) { return &c == cell; });
}

template <typename Drop>
std::size_t NavMeshBuilder::RemoveCellsIf(Drop drop)
{
    // Collected first, then untied, then erased: no surviving cell or vertex may still point at a
    // cell when it goes. The vertices themselves stay, even without cells, until CleanVertices
    // runs.
    std::vector<BuilderCell*> doomed;
    for (BuilderCell& cell : m_cells)
        if (drop(cell)) doomed.push_back(&cell);
    if (doomed.empty()) return 0;
    for (BuilderCell* cell : doomed) {
        for (BuilderVertex* vertex : cell->vertices) Erase(vertex->cells, cell);
        cell->vertices.clear();
        // Loops over a copy, because RemoveLink edits the very list being walked.
        for (BuilderCell* other : std::vector<BuilderCell*>(cell->neighbours))
            cell->RemoveLink(other, BuilderCell::NeighbourList);
        for (BuilderCell* other : std::vector<BuilderCell*>(cell->manualLinks))
            cell->RemoveLink(other, BuilderCell::ManualList);
    }
    const std::size_t count = doomed.size();
    // Sorted by address for the binary search below, which keeps a large removal from comparing
    // every cell with every doomed one.
    std::sort(doomed.begin(), doomed.end());
    m_cells.remove_if([&doomed](const BuilderCell& c) {
        return std::binary_search(doomed.begin(), doomed.end(), &c);
    });
    return count;
}

void NavMeshBuilder::Construct(const BinaryLevelFile& level, const BuilderParameters& parameters)
{
    Construct(level.Vertices(), level.Groups(), parameters);
}

void NavMeshBuilder::Construct(const RecordArray<FileVertex>& vertices, const std::vector<TriangleGroup>& groups,
                               const BuilderParameters& parameters)
{
    Clear();
    // Set before the first corner is added, since the vertex keys count in snap distances.
    // Changing the distance while vertices are held would leave their keys wrong.
    m_parameters = parameters;
    qlog::Write("{NavMeshBuilder::Construct} You should prolly oughta get a book... :D\n");
    std::size_t skipped = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const FileTriangle& triangle : groups[g].triangles) {
            // A corner outside the level's vertices names no place: the triangle is passed over.
            if (std::any_of(triangle.index.begin(), triangle.index.end(),
                            [&](std::uint16_t i) { return i >= vertices.size(); })) {
                // Passed over before a cell is made, so the triangle takes no id and adds no
                // vertices.
                ++skipped;
                continue;
            }
            BuilderCell* cell = AddCell(m_cellCounter++);
            for (std::uint16_t i : triangle.index) cell->AddVertex(FindOrAddVertex(vertices[i].position));
            // Has to follow the corners, whose snapped positions it measures, and come before
            // Optimise, which judges cells by the results.
            cell->ComputeGeometry();
        }
        qlog::Printf("\tGroup %zu done.   Vertex Count: %zu  Cell Count: %zu\n", g, m_vertices.size(),
                     m_cells.size());
    }
    if (skipped > 0)
        qlog::Printf("{NavMeshBuilder::Construct} Passed over %zu triangles with a corner past the last vertex.\n",
                     skipped);
    qlog::Write("\tOptimizing...\n");
    Optimise();
    qlog::Printf("{NavMeshBuilder::Construct} Fin. Vertex Count: %zu  Cell Count: %zu\n", m_vertices.size(),
                 m_cells.size());
}

void NavMeshBuilder::Optimise()
{
    // Degenerate cells go before vertices, because a vertex counts as unused only once its last
    // cell has gone.
    if (m_parameters.cleanMesh) CleanMesh();
    if (m_parameters.cleanVertices) CleanVertices();
    Link();
    if (m_parameters.areaDiscard) CellAreaDiscard();
    if (m_parameters.perimeterDiscard) CellPerimeterDiscard();
    // The discards may have taken the last cell of more vertices, so the cleaning runs again, and
    // the final Link builds the neighbours from the cells that are left.
    if (m_parameters.cleanMesh) CleanMesh();
    if (m_parameters.cleanVertices) CleanVertices();
    Link();
}

void NavMeshBuilder::CleanMesh()
{
    std::size_t byArea = 0, byPerimeter = 0, byCorners = 0;
    // A cell is counted under the first test it fails. The negated comparisons also remove an area
    // or perimeter that is not a number.
    RemoveCellsIf([&](const BuilderCell& cell) {
        if (!(cell.area > 0.0f)) return ++byArea, true;
        if (!(cell.perimeter > 0.0f)) return ++byPerimeter, true;
        if (cell.vertices.size() < 3) return ++byCorners, true;
        return false;
    });
    if (byArea > 0) qlog::Printf("{NavMeshBuilder::CleanMesh} Removed %zu cells with area <= 0 \n", byArea);
    if (byPerimeter > 0)
        qlog::Printf("{NavMeshBuilder::CleanMesh} Removed %zu cells with perimeter <= 0\n", byPerimeter);
    if (byCorners > 0)
        qlog::Printf("{NavMeshBuilder::CleanMesh} Removed %zu cells with vertex count < 3\n", byCorners);
}

void NavMeshBuilder::CleanVertices()
{
    std::size_t removed = 0;
    for (auto it = m_vertices.begin(); it != m_vertices.end();) {
        if (it->second.cells.empty()) {
            // Erasing hands back the next element, so the iterator moves on by itself in this
            // branch. No cell can be left pointing at the vertex, as its list of cells is empty.
            it = m_vertices.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed > 0) qlog::Printf("{NavMeshBuilder::CleanVertices} Removed %zu unused vertices.\n", removed);
}

void NavMeshBuilder::CellAreaDiscard()
{
    const float minimum = m_parameters.minArea;
    // A cell exactly at the minimum stays: with 20, an area of 20 is kept and 19.9 is removed.
    const std::size_t removed = RemoveCellsIf([minimum](const BuilderCell& cell) { return !(cell.area >= minimum); });
    if (removed > 0)
        qlog::Printf("{NavMeshBuilder::CellAreaDiscard} Removed %zu cells with area < %g sq units\n", removed,
                     double(minimum));
}

void NavMeshBuilder::CellPerimeterDiscard()
{
    const float minimum = m_parameters.minPerimeter;
    const std::size_t removed =
        RemoveCellsIf([minimum](const BuilderCell& cell) { return !(cell.perimeter >= minimum); });
    if (removed > 0)
        qlog::Printf("{NavMeshBuilder::CellPerimeterDiscard} Removed %zu cells with perimeter < %g units\n", removed,
                     double(minimum));
}

void NavMeshBuilder::CellTiltDiscard(float minDegrees, float maxDegrees)
{
    // Only sets a flag: the cells stay in the builder, and Export leaves them out when asked to.
    // Each call sets every flag afresh, so a cell flagged for one range can return with another.
    const float minimum = minDegrees * RadiansPerDegree;
    const float maximum = maxDegrees * RadiansPerDegree;
    std::size_t flagged = 0;
    for (BuilderCell& cell : m_cells) {
        // A level normal's y can round past 1; acos of it would be no number at all.
        const float tilt = std::isnan(cell.normal.y) ? cell.normal.y : std::acos(std::clamp(cell.normal.y, -1.0f, 1.0f));
        // The y of a unit normal is the cosine of its angle from straight up: 1 gives 0 degrees,
        // 0.5 gives 60 and -1 gives 180. A tilt that is not a number fails the first comparison
        // and is flagged.
        cell.tiltFlag = !(tilt >= minimum) || tilt > maximum;
        if (cell.tiltFlag) ++flagged;
    }
    if (flagged > 0)
        qlog::Printf("{NavMeshBuilder::CellTiltDiscard} Removed %zu cells tilted outside [%g, %g] degrees.\n", flagged,
                     double(minDegrees), double(maxDegrees));
}

void NavMeshBuilder::Link()
{
    // Every list is emptied before any is filled, so each pair is joined once on both sides.
    for (BuilderCell& cell : m_cells) cell.neighbours.clear();
    for (BuilderCell& cell : m_cells) {
        // Manual links become neighbours here, so they survive the clearing above and are followed
        // like shared edges.
        for (BuilderCell* other : cell.manualLinks) cell.AddLink(other, BuilderCell::NeighbourList);
        const std::size_t n = cell.vertices.size();
        // For each edge, looks among the cells at its first corner for those that also hold the
        // second. This relies on snapping having made the corners one and the same vertex; corners
        // that merely lie close together join nothing.
        for (std::size_t i = 0; i < n; ++i) {
            BuilderVertex* previous = cell.vertices[(i + n - 1) % n];
            BuilderVertex* current = cell.vertices[i];
            for (BuilderCell* other : previous->cells)
                if (other != &cell && Contains(other->vertices, current))
                    cell.AddLink(other, BuilderCell::NeighbourList);
        }
    }
}

bool NavMeshBuilder::Export(NavMesh& mesh, std::vector<BuilderCell*>* cellsOut, bool forceDiscard, bool tiltDiscard,
                            float minTilt, float maxTilt)
{
    // Comes before anything is counted, since the test below reads the flags it sets.
    if (tiltDiscard) CellTiltDiscard(minTilt, maxTilt);
    Link();

    std::size_t thin = 0;
    const auto discarded = [&](const BuilderCell& cell) {
        // A cell of fewer than three corners has no plane for a car to drive on.
        return (forceDiscard && cell.forcedDiscard) || (tiltDiscard && cell.tiltFlag) || cell.vertices.size() < 3;
    };
    // Counted before the mesh is touched, so a refusal leaves it as it was. A vertex counts only
    // if at least one of its cells is kept.
    std::size_t vertexCount = 0, cellCount = 0;
    for (auto& [key, vertex] : m_vertices)
        if (std::any_of(vertex.cells.begin(), vertex.cells.end(), [&](BuilderCell* c) { return !discarded(*c); }))
            ++vertexCount;
    for (const BuilderCell& cell : m_cells) {
        if (cell.vertices.size() < 3) ++thin;
        if (!discarded(cell)) ++cellCount;
    }
    if (cellCount > MaxExportCount || vertexCount > MaxExportCount) {
        qlog::Printf("{NavMeshBuilder::Export} %zu cells and %zu vertices are more than the mesh can index "
                     "(at most %zu of each); nothing exported.\n",
                     cellCount, vertexCount, MaxExportCount);
        return false;
    }
    if (thin > 0) qlog::Printf("{NavMeshBuilder::Export} Passed over %zu cells of fewer than 3 vertices.\n", thin);

    // Indices run from 0 in container order, and -1 marks what is left out. Both numberings must
    // be finished before any list is translated, because cells name vertices and vertices name
    // cells.
    std::int16_t next = 0;
    for (auto& [key, vertex] : m_vertices) {
        vertex.keptCells = static_cast<int>(
            std::count_if(vertex.cells.begin(), vertex.cells.end(), [&](BuilderCell* c) { return !discarded(*c); }));
        vertex.exportIndex = vertex.keptCells > 0 ? next++ : std::int16_t{-1};
    }
    std::vector<BuilderCell*> kept;
    kept.reserve(cellCount);
    next = 0;
    for (BuilderCell& cell : m_cells) {
        if (discarded(cell)) {
            cell.exportIndex = -1;
        } else {
            cell.exportIndex = next++;
            kept.push_back(&cell);
        }
    }

    // Turns pointers into mesh indices and drops the cells left out, so no exported list names a
    // cell that is not there.
    const auto indices = [](const std::vector<BuilderCell*>& cells) {
        std::vector<std::uint16_t> out;
        for (const BuilderCell* c : cells)
            if (c->exportIndex >= 0) out.push_back(static_cast<std::uint16_t>(c->exportIndex));
        return out;
    };
    // Only the cells and vertices are replaced; the route table is not touched here.
    mesh.cells.assign(cellCount, NavCell{});
    mesh.vertices.assign(vertexCount, NavVertex{});
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const BuilderCell& cell = *kept[i];
        NavCell& out = mesh.cells[i];
        out.normal = cell.normal;
        out.centre = cell.centre;
        out.neighbours = indices(cell.neighbours);
        out.links = indices(cell.manualLinks);
        // Needs no test for -1: a kept cell is itself in the list of each of its vertices, so each
        // of them was given an index.
        for (const BuilderVertex* v : cell.vertices) out.vertices.push_back(static_cast<std::uint16_t>(v->exportIndex));
    }
    for (auto& [key, vertex] : m_vertices) {
        if (vertex.exportIndex < 0) continue;
        NavVertex& out = mesh.vertices[static_cast<std::size_t>(vertex.exportIndex)];
        out.position = vertex.position;
        out.cells = indices(vertex.cells);
    }
    // Entry i is the builder cell behind mesh.cells[i]. The pointers hold only while those cells
    // stay in the builder.
    if (cellsOut) *cellsOut = std::move(kept);
    return true;
}

void NavMeshBuilder::Write(ByteStreamWriter& writer)
{
    qlog::Printf("mesh size = %zu\n", m_cells.size());
    // Corners are written as positions, repeated for every cell that uses them. Neighbours, manual
    // links, ids and parameters are not written.
    writer.WriteUInt32(static_cast<std::uint32_t>(m_cells.size()));
    for (const BuilderCell& cell : m_cells) {
        writer.WriteUInt32(static_cast<std::uint32_t>(cell.vertices.size()));
        for (const BuilderVertex* vertex : cell.vertices) WriteVector3(writer, vertex->position);
        writer.WriteBool(cell.tiltFlag);
        writer.WriteBool(cell.forcedDiscard);
    }
}

void NavMeshBuilder::Read(ByteStreamReader& reader)
{
    // The cell count and corner count, then a corner of 12 bytes and the two flags.
    constexpr std::uint64_t kMinCellBytes = 4 + 2;
    std::uint32_t cellCount = 0;
    if (!reader.ReadUInt32(cellCount)) return;
    // Refuses a count that the bytes left could not hold even if every cell had no corners.
    if (std::uint64_t{cellCount} * kMinCellBytes > reader.Remaining()) {
        qlog::Printf("{NavMeshBuilder::Read} %u cells do not fit the %u bytes left.\n", unsigned(cellCount),
                     unsigned(reader.Remaining()));
        reader.SetFailed();
        return;
    }
    qlog::Write("destroyed builder\n");
    qlog::Printf("%u cells to be read in\n", unsigned(cellCount));

    // Filled apart from this builder, so a stream that fails or throws part way leaves the present
    // cells alone.
    NavMeshBuilder read;
    // The snap distance has to be there before KeyFor makes the first key, and it stays in force
    // after the move.
    read.m_parameters = m_parameters;
    // Corners are shared where the saved positions are equal: snapping them again with another
    // distance could fold the saved mesh into itself.
    std::unordered_map<PositionBits, BuilderVertex*, PositionHash> byPosition;
    for (std::uint32_t c = 0; c < cellCount; ++c) {
        std::uint32_t corners = 0;
        if (!reader.ReadUInt32(corners)) return;
        // The same test for one cell: 3 corners need 3 x 12 + 2 = 38 more bytes.
        if (std::uint64_t{corners} * 12 + 2 > reader.Remaining()) {
            qlog::Printf("{NavMeshBuilder::Read} A cell of %u corners does not fit the %u bytes left.\n",
                         unsigned(corners), unsigned(reader.Remaining()));
            reader.SetFailed();
            return;
        }
        // Every cell read gets this id instead of a counted one. As each goes to the front, the
        // list ends up in the reverse of the stream's order.
        BuilderCell* cell = read.AddCell(0xffff);
        for (std::uint32_t k = 0; k < corners; ++k) {
            Vector3 position;
            if (!ReadVector3(reader, position)) return;
            // A reference into the map: a position seen for the first time yields null, and the
            // new vertex is stored there for the cells that follow.
            BuilderVertex*& shared = byPosition[BitsOf(position)];
            if (!shared) shared = read.AddVertex(position, read.KeyFor(Length(position)));
            cell->AddVertex(shared);
        }
        cell->ComputeGeometry();
        std::uint8_t tilt = 0, forced = 0;
        if (!reader.ReadUInt8(tilt) || !reader.ReadUInt8(forced)) return;
        // Only a byte of exactly 1 sets a flag; any other value reads as false.
        cell->tiltFlag = tilt == 1;
        cell->forcedDiscard = forced == 1;
    }
    *this = std::move(read);
}

std::vector<std::uint8_t> NavMeshBuilder::FileBytes()
{
    ByteStreamWriter writer;
    Write(writer);
    return meshfile::Frame(writer);
}

bool NavMeshBuilder::Save(std::string_view name)
{
    return SaveFile(std::string(NavMesh::Folder) + std::string(name));
}

bool NavMeshBuilder::SaveFile(const std::string& path)
{
    return meshfile::Write(path, FileBytes());
}

bool NavMeshBuilder::Load(std::string_view name)
{
    return LoadFile(std::string(NavMesh::Folder) + std::string(name));
}

bool NavMeshBuilder::LoadFile(const std::string& path)
{
    std::vector<std::uint8_t> stream;
    if (!meshfile::Read(path, stream)) return false;
    return ReadStream(stream.data(), static_cast<std::uint32_t>(stream.size()));
}

bool NavMeshBuilder::ReadFileBytes(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* stream = nullptr;
    std::uint32_t streamSize = 0;
    return meshfile::Unframe(data, size, stream, streamSize) && ReadStream(stream, streamSize);
}

bool NavMeshBuilder::ReadStream(const std::uint8_t* data, std::uint32_t size)
{
    // An empty stream may come with a null pointer, so the reader is given this byte's address
    // instead.
    static const std::uint8_t none = 0;
    ByteStreamReader reader(size ? data : &none, size);
    try {
        // Reads straight into this builder, which Read replaces only after the last cell, so both
        // refusals below keep the one held.
        Read(reader);
    } catch (const std::exception&) {
        qlog::Write("{NavMeshBuilder::Load} The mesh ends before its last cell.\n");
        return false;
    }
    if (!reader.Ok()) {
        qlog::Write("{NavMeshBuilder::Load} Refused a malformed builder mesh; the one held is kept.\n");
        return false;
    }
    return true;
}
