#pragma once

// A level file read whole into memory: the vertices, the top-level triangle groups (every
// triangle of the level, group i drawn with material i: the collision mesh is built from them),
// the materials, the sun and ambient light, the crate spawn points, the placed objects (props)
// and the culling tree, a four-way tree over the ground plane whose leaves hold the same triangles
// again, cut up by place, for drawing. Three record lists of the file have no use in the game;
// they are kept as raw bytes.
//
// A file is refused, with a logged error naming it, when it is malformed in a way that would hurt
// a later user: an index beyond the vertices, a count whose records cannot fit in the rest of the
// file, a culling tree deeper than any level needs, a name without its terminator or one that
// leaves its folder, a vertex, spawn point or object the physics engine cannot take. A file that
// cannot be opened fails silently (the caller reports it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "math/Vector3.h"
#include "render/BinaryFile.h"
#include "render/FileRecords.h"

inline constexpr std::size_t kLevelHeaderSize = 9;
inline constexpr std::size_t kLevelGroupMinSize = 6;   // the 16-bit value and the count
inline constexpr std::size_t kLevelListRecordSize = 52;
inline constexpr std::size_t kSunRecordSize = 52;
inline constexpr std::size_t kAmbientColourSize = 12;
inline constexpr std::size_t kSpawnPointRecordSize = 44;
inline constexpr std::size_t kLevelBlockRecordSize = 120;
inline constexpr std::size_t kLevelEntityRecordSize = 148;
inline constexpr std::size_t kLevelModelNameSize = 100;
// Radius, centre, two heights and the 12-byte child flag field.
inline constexpr std::size_t kQuadTreeNodeHeaderSize = 36;
inline constexpr std::size_t kQuadTreeChildFlagSize = 12;
// A leaf's strip entry is at least its list count and its 16-bit value.
inline constexpr std::size_t kLeafStripEntryMinSize = 6;

// The levels' version numbers, as stored (IEEE single bit patterns).
inline constexpr std::uint32_t kLevelVersion10Bits = 0x3F800000u;
inline constexpr std::uint32_t kLevelVersion11Bits = 0x3F8CCCCDu;

// The deepest culling tree a level may have, the root at depth 0. A four-way tree this deep
// could cut a level into 4^16 leaves; a deeper one only ever comes from a damaged file, and
// would otherwise read itself into a stack overflow.
inline constexpr int kMaxQuadTreeDepth = 16;

struct LevelHeader {
    std::array<char, 4> magic{'Q', 'O', 'R', '\0'};
    float version = 1.0f;
    std::uint8_t treeFlag = 0;

    bool HasTree() const { return treeFlag != 0; }
    // Version 1.1 exactly: the tree's leaves carry strip lists.
    bool HasStripLists() const;
    // 1.0 or 1.1: the versions whose leaves the level draws.
    bool IsKnownVersion() const;
};

struct LevelColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

    constexpr bool operator==(const LevelColour&) const = default;
};

// The level's sun: a direction, an intensity and a colour. The drawing gives the effects the
// colour times the intensity as both diffuse and specular light.
struct SunRecord {
    std::array<std::uint8_t, 16> unused0{};
    Vector3 direction;
    float intensity = 0.0f;
    LevelColour colour;
    std::array<std::uint8_t, 8> unused1{};
};

// A place where a crate stands: kind 0 an item crate, any other an ammunition crate.
struct SpawnPointRecord {
    std::int32_t unused = 0;
    std::int32_t kind = 0;
    Vector3 position;
    Vector3 up;
    Vector3 direction;

    bool IsItemCrate() const { return kind == 0; }
};

// An object placed in the level (a prop): its model, kind (0, 1 or 2), mass, health, and where
// its model's pivot stands.
struct LevelEntityRecord {
    std::array<char, kLevelModelNameSize> modelName{};
    std::int32_t kind = 0;
    float mass = 0.0f;
    std::uint16_t health = 0;
    std::uint16_t unused = 0;
    Vector3 position;
    Vector3 up;
    Vector3 direction;

    bool HasTerminatedName() const;
    // The name up to its terminator, never more than the 100 bytes.
    std::string ModelName() const;
    // Stores the name (cut to 99 characters) with its terminator, zeroing the rest.
    void SetModelName(std::string_view name);
};

using LevelListRecord = std::array<std::uint8_t, kLevelListRecordSize>;
using LevelBlockRecord = std::array<std::uint8_t, kLevelBlockRecordSize>;

// The strip lists of one group of a version 1.1 leaf. Kept, not drawn.
struct LeafStripEntry {
    std::uint16_t value = 0;
    std::vector<StripList> lists;
};

// A node of the culling tree. Its box: half-extent radius along x and z around the centre (the
// radius is also that of its bounding sphere), its lower face at centre.y + firstHeight and its
// upper face at centre.y + secondHeight. A node has four children or is a leaf holding its
// triangles, group i with material i.
struct QuadTreeFileNode {
    float radius = 0.0f;
    Vector3 centre;
    float firstHeight = 0.0f;
    float secondHeight = 0.0f;
    // Only the first byte counts: non-zero when the node has children.
    std::array<std::uint8_t, kQuadTreeChildFlagSize> childFlag{};
    std::array<std::unique_ptr<QuadTreeFileNode>, 4> children;
    std::vector<TriangleGroup> groups;
    std::vector<LeafStripEntry> stripLists;

    bool HasChildren() const { return childFlag[0] != 0; }
    // Group i of a leaf, or null where the leaf holds fewer groups than the level.
    const TriangleGroup* Group(std::size_t i) const { return i < groups.size() ? &groups[i] : nullptr; }
    // Leaves in this subtree, and its depth (a leaf is 0).
    std::size_t LeafCount() const;
    int Depth() const;
};

class BinaryLevelFile : protected BinaryFile {
public:
    BinaryLevelFile() = default;
    ~BinaryLevelFile() override;

    // Reads the level at path completely (the path goes through the resolver). Whatever an earlier
    // load left is dropped first. The file is closed whatever the outcome; a failed load keeps the
    // sections it completed until the next Unload or Load.
    bool Load(std::string_view path);
    // Frees every section; the object is as constructed.
    void Unload();

    const LevelHeader& Header() const { return m_header; }
    float Version() const { return m_header.version; }
    bool HasTree() const { return m_header.HasTree(); }

    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(m_vertices.size()); }
    const RecordArray<FileVertex>& Vertices() const { return m_vertices; }

    std::uint32_t GroupCount() const { return static_cast<std::uint32_t>(m_groups.size()); }
    const std::vector<TriangleGroup>& Groups() const { return m_groups; }
    std::uint32_t TriangleCount() const;

    std::uint32_t MaterialCount() const { return static_cast<std::uint32_t>(m_materials.size()); }
    const RecordArray<MaterialRecord>& Materials() const { return m_materials; }
    // Material i of group i, or null when the file holds fewer materials than groups.
    const MaterialRecord* MaterialFor(std::size_t group) const
    {
        return group < m_materials.size() ? &m_materials[group] : nullptr;
    }

    const RecordArray<LevelListRecord>& FirstList() const { return m_firstList; }
    bool HasSun() const { return m_hasSun; }
    const SunRecord& Sun() const { return m_sun; }
    const LevelColour& Ambient() const { return m_ambient; }
    const RecordArray<LevelListRecord>& SecondList() const { return m_secondList; }

    std::uint32_t SpawnPointCount() const { return static_cast<std::uint32_t>(m_spawnPoints.size()); }
    const RecordArray<SpawnPointRecord>& SpawnPoints() const { return m_spawnPoints; }

    const RecordArray<LevelBlockRecord>& ThirdList() const { return m_thirdList; }

    std::uint32_t LevelEntityCount() const { return static_cast<std::uint32_t>(m_levelEntities.size()); }
    const RecordArray<LevelEntityRecord>& LevelEntities() const { return m_levelEntities; }

    // The culling tree's root; null when the file has none (tree flag 0) or before a load.
    const QuadTreeFileNode* Root() const { return m_root.get(); }

private:
    bool ReadAll() override;
    bool ReadHeader();
    bool ReadVertices();
    bool ReadTopLevelGroups();
    bool ReadMaterials();
    bool ReadLighting();
    bool ReadSpawnPoints();
    bool ReadThirdList();
    bool ReadLevelEntities();
    bool ReadTree();

    bool ReadLevelGroup(TriangleGroup& group, const char* what, std::size_t index);
    bool ReadNode(QuadTreeFileNode& node, int depth);
    bool ReadLeaf(QuadTreeFileNode& node);
    bool ReadLeafStripLists(QuadTreeFileNode& node);
    template <std::size_t N>
    bool ReadRawList(RecordArray<std::array<std::uint8_t, N>>& list, const char* what);

    const char* LoadOrigin() const override { return "<BinaryLevelFile::Load>"; }

    LevelHeader m_header;
    RecordArray<FileVertex> m_vertices;
    std::vector<TriangleGroup> m_groups;
    RecordArray<MaterialRecord> m_materials;
    RecordArray<LevelListRecord> m_firstList;
    bool m_hasSun = false;
    SunRecord m_sun;
    LevelColour m_ambient;
    RecordArray<LevelListRecord> m_secondList;
    RecordArray<SpawnPointRecord> m_spawnPoints;
    RecordArray<LevelBlockRecord> m_thirdList;
    RecordArray<LevelEntityRecord> m_levelEntities;
    std::unique_ptr<QuadTreeFileNode> m_root;
};
