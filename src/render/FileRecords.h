#pragma once

// The records that the model files and the level files share: vertices, triangles, triangle
// groups, strip lists and materials, with their packed little-endian sizes and the readers that
// decode them field by field from a BinaryFile. Also the checks that every reader applies to what
// a file would hand on to the drawing or the physics: indices inside their vertex array, texture
// names inside the textures folder, lengths, masses and positions finite and in range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "math/Vector3.h"

class BinaryFile;

// A counted array of records as read from a file.
template <typename T>
using RecordArray = std::vector<T>;

inline constexpr std::size_t kFileVertexSize = 44;
inline constexpr std::size_t kFileTriangleSize = 12;
inline constexpr std::size_t kMaterialRecordSize = 148;
inline constexpr std::size_t kMaterialNameSize = 100;
// A strip list is at least its primitive code and its index count.
inline constexpr std::size_t kStripListMinSize = 8;

// One vertex as stored: position, normal, ARGB colour, u, v (drawn as 1 - v), two unused floats.
struct FileVertex {
    Vector3 position;
    Vector3 normal;
    std::uint32_t colour = 0xFFFFFFFFu;
    float u = 0.0f;
    float v = 0.0f;
    std::array<float, 2> unused{};
};

// Three vertex indices; the word before them and the four bytes after are kept, never used.
struct FileTriangle {
    std::uint16_t unused0 = 0;
    std::array<std::uint16_t, 3> index{};
    std::uint32_t unused1 = 0;
};

// A run of triangles drawn with one material. The 16-bit value is stored by level files only;
// model files leave it 0xFFFF.
struct TriangleGroup {
    std::uint16_t value = 0xFFFF;
    RecordArray<FileTriangle> triangles;

    std::uint32_t TriangleCount() const { return static_cast<std::uint32_t>(triangles.size()); }
};

enum class StripPrimitive : std::int32_t { TriangleList = 0, TriangleStrip = 1, TriangleFan = 2 };

// An optimised index list of one group (version 1.1 files). Kept, not drawn.
struct StripList {
    std::int32_t primitive = 0;
    std::vector<std::uint16_t> indices;

    // Codes other than list, strip and fan make an invalid list.
    bool IsValidPrimitive() const { return primitive >= 0 && primitive <= 2; }
};

// A material: the texture's file name (zero-terminated within its 100 bytes, a name inside the
// textures folder) and three values and three 12-byte blocks that are carried, never used.
struct MaterialRecord {
    std::array<char, kMaterialNameSize> textureName{};
    std::array<std::uint32_t, 3> values{};
    std::array<std::array<std::uint8_t, 12>, 3> blocks{};

    // A zero byte ends the name within its 100 bytes.
    bool HasTerminatedName() const;
    // The name up to its terminator, never more than the 100 bytes.
    std::string TextureName() const;
    // Stores the name (cut to 99 characters) with its terminator, zeroing the rest.
    void SetTextureName(std::string_view name);
};

// Readers. Each first checks that count records fit in the bytes left, so a hostile count never
// sizes an allocation; false (nothing logged: the caller knows what it was reading) when they do
// not fit or the file ends early.
bool ReadFileVertices(BinaryFile& file, std::uint32_t count, RecordArray<FileVertex>& out);
bool ReadFileTriangles(BinaryFile& file, std::uint32_t count, RecordArray<FileTriangle>& out);
bool ReadMaterialRecords(BinaryFile& file, std::uint32_t count, RecordArray<MaterialRecord>& out);
// Primitive code, index count, then the indices.
bool ReadStripList(BinaryFile& file, StripList& out);

// The first triangle of the group with an index at or beyond vertexCount, or -1 when none has.
long FindTriangleOutOfRange(const TriangleGroup& group, std::uint32_t vertexCount);
// The first strip index at or beyond vertexCount, or -1.
long FindStripIndexOutOfRange(const StripList& list, std::uint32_t vertexCount);

// A texture or model name that stays inside its folder (platform::StaysInsideFolder). The empty
// name (no texture) is safe.
bool IsSafeTextureName(std::string_view name);

// What a data file may hand on to the physics engine, whose assertions end the program on
// degenerate input: lengths (box sides, radii) and masses finite and within range, positions
// finite and within the world.
inline constexpr float kMinPhysicsLength = 0.001f;
inline constexpr float kMaxPhysicsLength = 100000.0f;
inline constexpr float kMinPhysicsMass = 0.001f;
inline constexpr float kMaxPhysicsMass = 1.0e9f;
inline constexpr float kMaxPhysicsCoordinate = 1.0e6f;

bool IsSaneLength(float length);
bool IsSaneMass(float mass);
bool IsSaneCoordinate(float value);
bool IsSanePosition(const Vector3& position);
bool IsFiniteVector(const Vector3& v);
// A direction the physics can build a rotation from: finite and not the zero vector.
bool IsSaneDirection(const Vector3& direction);
bool AllFinite(std::initializer_list<float> values);

// A name read from a file, fit for a log line: control and non-ASCII bytes become '?'.
std::string PrintableName(const std::string& text);
