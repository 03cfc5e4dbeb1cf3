/*
 * Builds model files for tests from plain descriptions. A test fills a ModelRecipe, using AddQuad,
 * AddBox and BoxShape for the geometry, and WriteModel turns it into bytes through ModelBytes and
 * saves them. The sections carry counts but no tags or offsets, so the order of the write calls is
 * itself the format and has to stay in step with the code that reads it.
 */
#pragma once

// Model files made in the tests: a small writer of the binary layout and a few solids wound the
// way the game's models are (front faces clockwise seen from outside, normals outward).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "math/Vector3.h"
#include "render/FileRecords.h"
#include "render/ModelFile.h"

namespace modeltest {

using Triangle = std::array<std::uint16_t, 3>;

// The triangles of the groups index into the one shared vertex list. Indices are 16 bits wide, so
// a mesh can address at most 65536 vertices.
struct MeshSpec {
    std::vector<FileVertex> vertices;
    std::vector<std::vector<Triangle>> groups;
};

struct SubMeshSpec {
    MeshSpec mesh;
    BoundingVolume volume;
};

struct ModelRecipe {
    MeshSpec main;
    std::vector<BoundingVolume> shapes;
    std::vector<SubMeshSpec> subMeshes;
    std::vector<std::string> materials;  // texture names
};

// A growing buffer that appends values with no padding or alignment between them.
class Bytes {
public:
    void U8(std::uint8_t v) { m_data.push_back(char(v)); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void I32(std::int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void Vec(const Vector3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Zeros(std::size_t n) { m_data.append(n, '\0'); }
    void Raw(const void* p, std::size_t n) { m_data.append(static_cast<const char*>(p), n); }
    const std::string& Data() const { return m_data; }

private:
    std::string m_data;  // little-endian: the machines we build on are
};

// A vertex takes 12 + 12 + 4 + 8 + 8 = 44 bytes and a triangle 2 + 6 + 4 = 12. The fields go out
// one by one, so the layout in memory of FileVertex does not matter. Empty lists still write their
// zero count.
inline void WriteMesh(Bytes& b, const MeshSpec& mesh)
{
    b.U32(std::uint32_t(mesh.vertices.size()));
    for (const FileVertex& v : mesh.vertices) {
        b.Vec(v.position);
        b.Vec(v.normal);
        b.U32(v.colour);
        b.F32(v.u);
        b.F32(v.v);
        b.F32(0.0f);
        b.F32(0.0f);
    }
    b.U32(std::uint32_t(mesh.groups.size()));
    for (const auto& group : mesh.groups) {
        b.U32(std::uint32_t(group.size()));
        for (const Triangle& t : group) {
            b.U16(0);
            for (std::uint16_t i : t) b.U16(i);
            b.U32(0);
        }
    }
}

inline void WriteVolume(Bytes& b, const BoundingVolume& v)
{
    b.I32(v.kind);
    for (float s : v.size) b.F32(s);
    b.Vec(v.centre);
}

inline std::string ModelBytes(const ModelRecipe& recipe)
{
    Bytes b;
    // The four bytes are the three letters and the terminating zero of the literal.
    b.Raw("MDL", 4);
    b.F32(1.0f);
    WriteMesh(b, recipe.main);
    b.U32(std::uint32_t(recipe.shapes.size()));
    for (const BoundingVolume& s : recipe.shapes) WriteVolume(b, s);
    b.U32(std::uint32_t(recipe.subMeshes.size()));
    // A sub-mesh is followed at once by its own volume, unlike the main mesh, whose shapes form a
    // counted list of their own.
    for (const SubMeshSpec& s : recipe.subMeshes) {
        WriteMesh(b, s.mesh);
        WriteVolume(b, s.volume);
    }
    b.U32(std::uint32_t(recipe.materials.size()));
    for (const std::string& name : recipe.materials) {
        // The record starts zeroed and the name is cut to kMaterialNameSize - 1 characters, so a
        // long name still ends in a zero and cannot run into the rest of the record.
        char record[kMaterialRecordSize] = {};
        std::memcpy(record, name.data(), std::min(name.size(), kMaterialNameSize - 1));
        b.Raw(record, sizeof record);
    }
    b.U32(0);  // emitters
    b.U32(0);  // hardpoints
    b.U8(0);   // muzzle
    b.U8(0);   // pivot
    b.Zeros(2 * kTrailerBlockSize);
    return b.Data();
}

inline void WriteModel(const std::filesystem::path& file, const ModelRecipe& recipe)
{
    std::filesystem::create_directories(file.parent_path());
    const std::string bytes = ModelBytes(recipe);
    // Binary mode keeps bytes equal to a newline from being expanded on Windows. An existing file
    // is replaced.
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline FileVertex Vertex(const Vector3& p, const Vector3& n, float u = 0.0f, float v = 0.0f,
                         std::uint32_t colour = 0xFFFFFFFFu)
{
    FileVertex out;
    out.position = p;
    out.normal = n;
    out.u = u;
    out.v = v;
    out.colour = colour;
    return out;
}

// A quad of four corners as two triangles, wound so that normal n is its front.
inline void AddQuad(MeshSpec& mesh, std::size_t group, const std::array<Vector3, 4>& c, const Vector3& n)
{
    // Taken before the corners are added, so the indices point at this quad: the second quad of a
    // mesh has base 4 and, if kept as wound, gives 4, 5, 6 and 4, 6, 7.
    const auto base = std::uint16_t(mesh.vertices.size());
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) mesh.vertices.push_back(Vertex(c[k], n, uv[k][0], uv[k][1]));
    // Groups skipped over on the way are created empty and are written with a triangle count of 0.
    if (mesh.groups.size() <= group) mesh.groups.resize(group + 1);
    // Front faces are clockwise seen from outside: (P1 - P0) x (P2 - P0) points along n.
    const bool keep = Dot(Cross(c[1] - c[0], c[2] - c[0]), n) > 0.0f;
    // The corners must follow the outline, in either direction. When they run the wrong way the
    // last two indices of both triangles are swapped. The first three corners must not lie on one
    // line, or the cross product is zero and says nothing about the side.
    if (keep) {
        mesh.groups[group].push_back({base, std::uint16_t(base + 1), std::uint16_t(base + 2)});
        mesh.groups[group].push_back({base, std::uint16_t(base + 2), std::uint16_t(base + 3)});
    } else {
        mesh.groups[group].push_back({base, std::uint16_t(base + 2), std::uint16_t(base + 1)});
        mesh.groups[group].push_back({base, std::uint16_t(base + 3), std::uint16_t(base + 2)});
    }
}

// A box with its own vertices per face (24), the six faces in the given group.
inline void AddBox(MeshSpec& mesh, std::size_t group, const Vector3& centre, const Vector3& half)
{
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            Vector3 n;
            (&n.x)[axis] = sign;
            // Taking the next two axes in cyclic order makes u x v point along +axis: for axis 0
            // they are y and z. The corners therefore suit the positive face, and AddQuad turns
            // the triangles of the negative one.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            std::array<Vector3, 4> c;
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                Vector3 p = centre;
                (&p.x)[axis] += sign * (&half.x)[axis];
                (&p.x)[u] += su[k] * (&half.x)[u];
                (&p.x)[v] += sv[k] * (&half.x)[v];
                c[std::size_t(k)] = p;
            }
            AddQuad(mesh, group, c, n);
        }
    }
}

// The size is stored as given, with no halving, whereas AddBox takes half extents.
inline BoundingVolume BoxShape(const Vector3& centre, const Vector3& size)
{
    BoundingVolume v;
    v.kind = BoundingVolume::Box;
    v.size = {size.x, size.y, size.z};
    v.centre = centre;
    return v;
}

}  // namespace modeltest
