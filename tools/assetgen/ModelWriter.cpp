/*
 * Turns a ModelData into the bytes of a model file and puts them on disk. Encode checks the meshes
 * and texture names first, then serialises in one fixed order into a local LittleEndianWriter, so
 * a failed check leaves the caller's vector empty. Write calls Encode and hands the bytes to
 * WriteFileBytes. The main mesh and the sub-meshes go through the same helper and so share one
 * layout.
 */
#include "ModelWriter.h"

#include "FileOutput.h"
#include "render/LittleEndianWriter.h"

#include <bit>
#include <cstdio>

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr std::size_t kNameBytes = 100;

using Bytes = LittleEndianWriter;

bool CheckMesh(const MeshData& mesh)
{
    // Triangle corners are 16-bit, so the highest index, 65535, still reaches the last of 65536
    // vertices; that exact count passes.
    if (mesh.vertices.size() > 65536) {
        std::fprintf(stderr, "assetgen: a mesh of %zu vertices cannot be indexed\n", mesh.vertices.size());
        return false;
    }
    for (const auto& group : mesh.groups) {
        for (const MeshTriangle& t : group) {
            // The indices are unsigned, so the upper bound is enough. In a mesh without vertices
            // any triangle fails, since 0 >= 0.
            if (t.a >= mesh.vertices.size() || t.b >= mesh.vertices.size() || t.c >= mesh.vertices.size()) {
                std::fprintf(stderr, "assetgen: a triangle indexes beyond its mesh\n");
                return false;
            }
        }
    }
    return true;
}

void WriteMesh(Bytes& out, const MeshData& mesh, bool stripLists)
{
    out.U32(static_cast<std::uint32_t>(mesh.vertices.size()));
    for (const MeshVertex& v : mesh.vertices) {
        out.Vec(v.position);
        out.Vec(v.normal);
        out.U32(v.colour);
        out.F32(v.u);
        out.F32(v.v);
        out.F32(0.0f);
        out.F32(0.0f);
    }
    out.U32(static_cast<std::uint32_t>(mesh.groups.size()));
    for (const auto& group : mesh.groups) {
        out.U32(static_cast<std::uint32_t>(group.size()));
        for (const MeshTriangle& t : group) {
            // Each triangle takes 12 bytes: a zero 16-bit field, three 16-bit corners and a zero
            // 32-bit field.
            out.U16(0);
            out.U16(t.a);
            out.U16(t.b);
            out.U16(t.c);
            out.U32(0);
        }
    }
    if (!stripLists)
        return;
    // The strip lists follow after the last group, in group order. They carry no count of their
    // own: there is one for each group counted above.
    for (const auto& group : mesh.groups) {
        out.I32(0);  // a plain triangle list
        // The count is of indices, not triangles: two triangles give 6.
        out.U32(static_cast<std::uint32_t>(group.size() * 3));
        for (const MeshTriangle& t : group) {
            out.U16(t.a);
            out.U16(t.b);
            out.U16(t.c);
        }
    }
}

void WriteShape(Bytes& out, const ShapeData& shape)
{
    out.I32(shape.kind);
    out.F32(shape.size[0]);
    out.F32(shape.size[1]);
    out.F32(shape.size[2]);
    out.Vec(shape.centre);
}

void WriteOptionalPoint(Bytes& out, const std::optional<Vector3>& point)
{
    // The flag byte is written even without a point, so a reader knows whether coordinates follow.
    out.U8(point ? 1 : 0);
    if (point)
        out.Vec(*point);
}

}  // namespace

ShapeData ShapeData::Box(const Vector3& centre, const Vector3& size)
{
    ShapeData s;
    s.kind = kBox;
    s.size[0] = size.x;
    s.size[1] = size.y;
    s.size[2] = size.z;
    s.centre = centre;
    return s;
}

ShapeData ShapeData::Sphere(const Vector3& centre, float radius)
{
    ShapeData s;
    s.kind = kSphere;
    s.size[0] = s.size[1] = s.size[2] = radius;
    s.centre = centre;
    return s;
}

float ShapeData::Volume() const
{
    // A kind other than kSphere is taken as a box. A 2 by 3 by 4 box gives 24, a sphere of radius
    // 1 about 4.19.
    if (kind == kSphere)
        return 4.0f / 3.0f * kPi * size[0] * size[0] * size[0];
    return size[0] * size[1] * size[2];
}

bool ModelWriter::Encode(const ModelData& model, std::vector<std::uint8_t>& out)
{
    // Cleared before the checks, so a vector reused from an earlier call cannot keep old bytes
    // after a failure.
    out.clear();
    if (!CheckMesh(model.main))
        return false;
    for (const SubMeshData& sub : model.subMeshes) {
        if (!CheckMesh(sub.mesh))
            return false;
    }
    for (const std::string& name : model.textures) {
        if (name.size() >= kNameBytes) {
            std::fprintf(stderr, "assetgen: texture name %s is too long\n", name.c_str());
            return false;
        }
    }

    Bytes b;
    b.U8('M');
    b.U8('D');
    b.U8('L');
    b.U8(0);
    // The version goes out as the bit pattern of a float. The same flag makes WriteMesh append the
    // strip lists, so version and content agree.
    b.U32(model.stripLists ? 0x3F8CCCCDu : 0x3F800000u);  // 1.1 or 1.0

    WriteMesh(b, model.main, model.stripLists);
    b.U32(static_cast<std::uint32_t>(model.shapes.size()));
    for (const ShapeData& s : model.shapes)
        WriteShape(b, s);

    b.U32(static_cast<std::uint32_t>(model.subMeshes.size()));
    for (const SubMeshData& sub : model.subMeshes) {
        WriteMesh(b, sub.mesh, model.stripLists);
        WriteShape(b, sub.volume);
    }

    b.U32(static_cast<std::uint32_t>(model.textures.size()));
    for (const std::string& name : model.textures) {
        for (char c : name)
            b.U8(static_cast<std::uint8_t>(c));
        // Pads the name to its fixed width. The length check above leaves room for at least one
        // zero: a name of 99 characters gets exactly one.
        b.Zeros(kNameBytes - name.size());
        // The carried values: white diffuse, ambient and specular colours; the blocks stay zero.
        b.U32(0xFFFFFFFFu);
        b.U32(0xFFFFFFFFu);
        b.U32(0xFFFFFFFFu);
        b.Zeros(36);
    }

    b.U32(static_cast<std::uint32_t>(model.emitters.size()));
    for (const EmitterData& e : model.emitters) {
        b.I32(e.kind);
        b.F32(e.speedMin);
        b.F32(e.speedRange);
        b.F32(e.spread);
        b.U32(0);
        b.F32(e.interval);
        b.F32(e.life);
        b.Vec(e.offset);
        b.Vec(e.direction);
    }

    b.U32(static_cast<std::uint32_t>(model.hardpoints.size()));
    for (const Vector3& p : model.hardpoints) {
        b.Vec(p);
        b.Zeros(74);
    }

    WriteOptionalPoint(b, model.muzzle);
    WriteOptionalPoint(b, model.pivot);
    b.Zeros(240);
    out = std::move(b.data);
    return true;
}

bool ModelWriter::Write(const std::string& path, const ModelData& model)
{
    std::vector<std::uint8_t> bytes;
    if (!Encode(model, bytes)) {
        std::fprintf(stderr, "assetgen: cannot encode %s\n", path.c_str());
        return false;
    }
    return WriteFileBytes(path, bytes);
}

}  // namespace assetgen
