#pragma once

#include "math/Serializable.h"
#include "math/Vector3.h"
#include "render/FileRecords.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class BinaryLevelFile;
class NavMesh;
struct BuilderCell;

// What the AI editor hands the builder for a construction.
struct BuilderParameters {
    // World units; 0 or less shares no corner between cells.
    float snapDistance = 10.0f;
    float minArea = 10.0f;
    float minPerimeter = 50.0f;
    // Carried with the block; the builder does not read it.
    float unusedNumber = 5.0f;
    bool areaDiscard = true;
    bool perimeterDiscard = true;
    // Carried with the block; the builder does not read it.
    bool unusedFlag = true;
    bool cleanVertices = true;
    bool cleanMesh = true;

    // What the editor's panel constructs with when nobody has touched it: snap 1, area and
    // perimeter 20, every pass on.
    static BuilderParameters EditorDefaults();
};

// A corner shared by the cells that snapped to it.
struct BuilderVertex {
    Vector3 position;
    std::vector<BuilderCell*> cells;
    // Its snapping bucket and |position|.
    std::int64_t key = 0;
    float length = 0.0f;
    // Set by the export.
    std::int16_t exportIndex = -1;
    int keptCells = 0;
};

// One level triangle as an editable cell.
struct BuilderCell {
    static constexpr int NeighbourList = 0;
    static constexpr int ManualList = 1;
    static constexpr int BothLists = -1;

    // In polygon order, without duplicates.
    std::vector<BuilderVertex*> vertices;
    // Recomputed by NavMeshBuilder::Link.
    std::vector<BuilderCell*> neighbours;
    // Drawn by hand in the editor.
    std::vector<BuilderCell*> manualLinks;
    Vector3 normal;
    Vector3 centre;
    float area = -1.0f;
    float perimeter = -1.0f;
    std::int16_t exportIndex = -1;
    bool tiltFlag = false;
    bool forcedDiscard = false;
    // The construction counter; 65535 for a cell read from the file.
    std::uint16_t id = 0xffff;

    // Joins the two cells in that list on both sides, each side once; a cell is never its own
    // neighbour.
    void AddLink(BuilderCell* other, int list);
    // Parts them in that list (or both) on both sides.
    void RemoveLink(BuilderCell* other, int list);
    // Appends the corner unless the cell has it already, and the cell to the corner's cells.
    void AddVertex(BuilderVertex* vertex);
    // Centre, perimeter, normal and area (a fan from the first corner); all 0 below three corners.
    void ComputeGeometry();
};

// Turns a level's triangles into cells, shares their corners, drops the unsuitable ones, links
// neighbours and exports what survives into the navigation mesh. Lives in the AI editor.
//
// Its file, "navMeshBuilder.mesh": the navigation mesh's layout (a little-endian u32 byte count,
// then the stream) around the cells' corner positions and their two discard flags.
class NavMeshBuilder : public Serializable {
public:
    // Export indices are 16-bit signed: a mesh of more cells or corners than this is refused.
    static constexpr std::size_t MaxExportCount = 32767;

    NavMeshBuilder() = default;
    NavMeshBuilder(const NavMeshBuilder&) = delete;
    NavMeshBuilder& operator=(const NavMeshBuilder&) = delete;
    // Cells and corners refer to each other; moving keeps them where they are.
    NavMeshBuilder(NavMeshBuilder&&) = default;
    NavMeshBuilder& operator=(NavMeshBuilder&&) = default;

    // One cell per triangle of every group, corners snapped, then the optimising passes.
    void Construct(const RecordArray<FileVertex>& vertices, const std::vector<TriangleGroup>& groups,
                   const BuilderParameters& parameters);
    void Construct(const BinaryLevelFile& level, const BuilderParameters& parameters);

    // Fills the mesh's cells and corners from the kept cells (route table untouched) and, when
    // given, cellsOut with the builder cell of every exported cell. False (logged, mesh and
    // cellsOut unchanged) when more than MaxExportCount cells or corners would be exported.
    bool Export(NavMesh& mesh, std::vector<BuilderCell*>* cellsOut, bool forceDiscard, bool tiltDiscard,
                float minTilt, float maxTilt);

    void Clear();

    // Cell count, then per cell its corner count and positions and the tilt and forced flags.
    void Write(ByteStreamWriter& writer) override;
    // Replaces the cells with the stream's, corners shared where their positions are equal (no
    // snapping, so a saved mesh comes back as it was). Whole or not at all: a count beyond the
    // bytes left fails the reader, a stream that ends early throws, and the builder is unchanged.
    void Read(ByteStreamReader& reader) override;

    // "data/levels/" + name, written whole or not at all; a failed load leaves the builder as it was.
    bool Save(std::string_view name);
    bool Load(std::string_view name);
    bool SaveFile(const std::string& path);
    bool LoadFile(const std::string& path);
    std::vector<std::uint8_t> FileBytes();
    bool ReadFileBytes(const std::uint8_t* data, std::size_t size);

    // The passes, each logging what it removed (or, for the tilt, flagged).
    void CleanMesh();
    void CleanVertices();
    void CellAreaDiscard();
    void CellPerimeterDiscard();
    void CellTiltDiscard(float minDegrees, float maxDegrees);
    void Link();

    // The corner within the snap distance of the position, closest first, or a new one.
    BuilderVertex* FindOrAddVertex(const Vector3& position);
    // A new cell at the front of the list.
    BuilderCell* AddCell(std::uint16_t id);
    // Out of its corners and every link, then erased.
    void RemoveCell(BuilderCell* cell);

    const std::list<BuilderCell>& Cells() const { return m_cells; }
    std::list<BuilderCell>& Cells() { return m_cells; }
    const std::multimap<std::int64_t, BuilderVertex>& Vertices() const { return m_vertices; }
    const BuilderParameters& Parameters() const { return m_parameters; }
    void SetParameters(const BuilderParameters& parameters) { m_parameters = parameters; }

private:
    void Optimise();
    std::int64_t KeyFor(float length) const;
    BuilderVertex* AddVertex(const Vector3& position, std::int64_t key);
    bool ReadStream(const std::uint8_t* data, std::uint32_t size);
    template <typename Drop>
    std::size_t RemoveCellsIf(Drop drop);

    // Newest first.
    std::list<BuilderCell> m_cells;
    std::multimap<std::int64_t, BuilderVertex> m_vertices;
    BuilderParameters m_parameters;
    std::uint16_t m_cellCounter = 0;
};
