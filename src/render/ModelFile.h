#pragma once

// A model file read whole into memory: the main mesh with its triangle groups, the collision
// shapes (the first is the model's bounding volume), the sub-meshes (a car's wheels, each with
// its pivot and radius), the materials, the particle emitter points, the hardpoints (the first
// is a car's turret mount), the optional muzzle point (weapons) and pivot (props), and the two
// trailer blocks. The model that owns the file turns the meshes into buffers and hands the rest to
// the entity code.
//
// A file is refused, with a logged error naming it, when it is malformed in a way that would hurt
// a later user: an index beyond its mesh's vertices, a count whose records cannot fit in the rest
// of the file, a material name without its terminator or one that leaves the textures folder, a
// collision shape or wheel whose size or place the physics engine cannot take, an emitter that
// would flood the particle system. A mesh may have more groups than the file has materials: the
// extra groups draw without a texture.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/Vector3.h"
#include "render/BinaryFile.h"
#include "render/FileRecords.h"

inline constexpr std::size_t kModelHeaderSize = 8;
inline constexpr std::size_t kBoundingVolumeSize = 28;
inline constexpr std::size_t kEmitterRecordSize = 52;
inline constexpr std::size_t kHardpointRecordSize = 86;
inline constexpr std::size_t kTrailerBlockSize = 120;
// Version 1.1 exactly (this bit pattern) means every mesh block carries strip lists.
inline constexpr std::uint32_t kStripListVersionBits = 0x3F8CCCCDu;
// Emitters make one particle per interval; an interval at or below this makes none.
inline constexpr float kSilentEmitterInterval = 1e-10f;
// The shortest interval a file may ask for: shorter ones would flood the particle system.
inline constexpr float kMinEmitterInterval = 1.0f;

struct ModelHeader {
    std::array<char, 4> magic{'M', 'D', 'L', '\0'};
    float version = 1.0f;

    bool HasStripLists() const;
};

// One mesh: its vertices, its triangle groups (group i drawn with material i) and, in version
// 1.1 files, one strip list per group.
struct MeshBlock {
    RecordArray<FileVertex> vertices;
    std::vector<TriangleGroup> groups;
    std::vector<StripList> stripLists;

    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(vertices.size()); }
    std::uint32_t GroupCount() const { return static_cast<std::uint32_t>(groups.size()); }
    std::uint32_t TriangleCount() const;
};

// A collision shape, or the pivot and radius of a sub-mesh. A sphere's radius is a size value (the
// chassis and the wheels read the first, an entity's bounding volume the second); masses are
// boxes over the three sizes. The centre is the offset from the model's origin.
struct BoundingVolume {
    enum Kind : std::int32_t { Sphere = 0, Box = 1 };

    std::int32_t kind = Box;
    std::array<float, 3> size{};
    Vector3 centre;

    bool IsKnownKind() const { return kind == Sphere || kind == Box; }
};

struct SubMeshRecord {
    MeshBlock mesh;
    BoundingVolume volume;
};

enum class EmitterKind : std::int32_t { Smoke = 0, Flare = 1, Scrap = 2, Spark = 3 };

// A particle emitter point. Times in milliseconds, speeds in world units per millisecond,
// offset and direction in model space. Kinds other than 0 to 3 make no emitter.
struct EmitterRecord {
    std::int32_t kind = 0;
    float speedMin = 0.0f;
    float speedRange = 0.0f;
    float spread = 0.0f;
    std::uint32_t unused = 0;
    float interval = 0.0f;
    float life = 0.0f;
    Vector3 offset;
    Vector3 direction;
};

// A mounting point in model space; the bytes after the position are kept, not interpreted.
struct HardpointRecord {
    Vector3 position;
    std::array<std::uint8_t, kHardpointRecordSize - 12> rest{};
};

using TrailerBlock = std::array<std::uint8_t, kTrailerBlockSize>;

class ModelFile : protected BinaryFile {
public:
    ModelFile() = default;

    // Reads the file at path completely (the path goes through the resolver). Every section of a
    // previous load is dropped first. A file that cannot be opened fails silently (the caller
    // reports it); any other failure is logged with the path and the reason. The file is closed
    // whatever the outcome; a failed load keeps the sections it completed, for the owner to drop.
    bool Load(std::string_view path);

    const ModelHeader& Header() const { return m_header; }
    float Version() const { return m_header.version; }

    const MeshBlock& MainMesh() const { return m_mainMesh; }
    MeshBlock& MainMesh() { return m_mainMesh; }

    std::uint32_t ShapeCount() const { return static_cast<std::uint32_t>(m_shapes.size()); }
    const RecordArray<BoundingVolume>& Shapes() const { return m_shapes; }
    // The model's bounding volume (its first collision shape), null when it has no shape.
    const BoundingVolume* FirstShape() const { return m_shapes.empty() ? nullptr : &m_shapes.front(); }

    std::uint32_t SubMeshCount() const { return static_cast<std::uint32_t>(m_subMeshes.size()); }
    const std::vector<SubMeshRecord>& SubMeshes() const { return m_subMeshes; }
    // The model moves each sub-mesh's vertices around its own centre after loading.
    std::vector<SubMeshRecord>& SubMeshes() { return m_subMeshes; }

    std::uint32_t MaterialCount() const { return static_cast<std::uint32_t>(m_materials.size()); }
    const RecordArray<MaterialRecord>& Materials() const { return m_materials; }

    std::uint32_t EmitterCount() const { return static_cast<std::uint32_t>(m_emitters.size()); }
    const RecordArray<EmitterRecord>& Emitters() const { return m_emitters; }

    std::uint32_t HardpointCount() const { return static_cast<std::uint32_t>(m_hardpoints.size()); }
    const RecordArray<HardpointRecord>& Hardpoints() const { return m_hardpoints; }

    // Absent points read as (0, 0, 0) with the flag cleared.
    bool HasMuzzle() const { return m_hasMuzzle; }
    const Vector3& Muzzle() const { return m_muzzle; }
    bool HasPivot() const { return m_hasPivot; }
    const Vector3& Pivot() const { return m_pivot; }

    const std::array<TrailerBlock, 2>& Trailer() const { return m_trailer; }

private:
    void Clear();
    bool ReadAll() override;

    bool ReadHeader();
    bool ReadMainMesh();
    bool ReadMeshBlock(MeshBlock& mesh, const char* what);
    bool ReadVertices(MeshBlock& mesh, const char* what);
    bool ReadTriangleGroups(MeshBlock& mesh, const char* what);
    bool ReadStripLists(MeshBlock& mesh, const char* what);
    bool CheckIndices(const MeshBlock& mesh, const char* what);
    bool ReadSubMeshes();
    bool ReadBoundingVolume(BoundingVolume& volume, const char* what);
    bool CheckShape(const BoundingVolume& shape, std::uint32_t index);
    bool CheckWheel(const BoundingVolume& volume, std::uint32_t index);
    bool ReadMaterials();
    bool ReadEmitters();
    bool ReadHardpoints();
    bool ReadMuzzle();
    bool ReadPivot();
    bool ReadOptionalPoint(bool& present, Vector3& point, const char* what);
    bool ReadTrailer();

    const char* LoadOrigin() const override { return "<ModelFile::Load>"; }

    ModelHeader m_header;
    MeshBlock m_mainMesh;
    RecordArray<BoundingVolume> m_shapes;
    std::vector<SubMeshRecord> m_subMeshes;
    RecordArray<MaterialRecord> m_materials;
    RecordArray<EmitterRecord> m_emitters;
    RecordArray<HardpointRecord> m_hardpoints;
    bool m_hasMuzzle = false;
    Vector3 m_muzzle;
    bool m_hasPivot = false;
    Vector3 m_pivot;
    std::array<TrailerBlock, 2> m_trailer{};
};
