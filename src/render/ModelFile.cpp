/*
 * Reads a model file section by section and checks the values that later code will index with or
 * hand to the physics. The sections carry no offsets, so each reader starts where the one before
 * it stopped, and the first failure ends the load. The version in the header is shared state: it
 * decides whether mesh blocks hold strip lists. Main mesh and sub-meshes go through the same mesh
 * reader, which checks indices once the whole block is in memory.
 */
#include "render/ModelFile.h"

#include "app/Log.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

bool ModelHeader::HasStripLists() const
{
    // Compares bit patterns, so only the float nearest to 1.1 counts; 1.0 has the bits 0x3F800000
    // and means no strip lists.
    return std::bit_cast<std::uint32_t>(version) == kStripListVersionBits;
}

std::uint32_t MeshBlock::TriangleCount() const
{
    std::uint32_t n = 0;
    for (const TriangleGroup& g : groups)
        n += g.TriangleCount();
    return n;
}

bool ModelFile::Load(std::string_view path)
{
    // Without this, a load that fails early would leave the later sections of the previous file in
    // place.
    Clear();
    return ReadFile(path);
}

void ModelFile::Clear()
{
    m_header = ModelHeader{};
    m_mainMesh = MeshBlock{};
    m_shapes.clear();
    m_subMeshes.clear();
    m_materials.clear();
    m_emitters.clear();
    m_hardpoints.clear();
    m_hasMuzzle = false;
    m_muzzle = Vector3{};
    m_hasPivot = false;
    m_pivot = Vector3{};
    m_trailer = {};
}

bool ModelFile::ReadAll()
{
    // The order is the file's layout and cannot be changed. The && chain stops at the first
    // section that fails, leaving those after it empty.
    return ReadHeader() && ReadMainMesh() && ReadSubMeshes() && ReadMaterials() && ReadEmitters() &&
           ReadHardpoints() && ReadMuzzle() && ReadPivot() && ReadTrailer();
}

bool ModelFile::ReadHeader()
{
    std::uint8_t bytes[kModelHeaderSize];
    if (!Read(bytes, sizeof bytes))
        return Reject("the file is shorter than a model header");
    // Four bytes are compared, so the zero after the letters is part of the match.
    if (std::memcmp(bytes, "MDL\0", 4) != 0)
        return Reject("not a model file (the magic is not \"MDL\" and a zero byte)");
    std::memcpy(m_header.magic.data(), bytes, 4);
    m_header.version = F32At(bytes + 4);
    return true;
}

bool ModelFile::ReadMainMesh()
{
    if (!ReadMeshBlock(m_mainMesh, "main mesh"))
        return false;
    std::uint32_t count = 0;
    // The record size lets ReadCount refuse a count that cannot fit in the rest of the file,
    // before the resize below takes memory for it. The other sections pass their own record size
    // for the same reason.
    if (!ReadCount(count, kBoundingVolumeSize, "collision shapes"))
        return false;
    m_shapes.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!ReadBoundingVolume(m_shapes[i], "collision shape") || !CheckShape(m_shapes[i], i))
            return false;
    }
    return true;
}

bool ModelFile::ReadMeshBlock(MeshBlock& mesh, const char* what)
{
    // The index check comes last because it needs the vertex count, the groups and any strip lists
    // together.
    return ReadVertices(mesh, what) && ReadTriangleGroups(mesh, what) &&
           (!m_header.HasStripLists() || ReadStripLists(mesh, what)) && CheckIndices(mesh, what);
}

bool ModelFile::ReadVertices(MeshBlock& mesh, const char* what)
{
    // The label serves only the error messages, which name the mesh the reader was in.
    const std::string label = std::string("vertices of the ") + what;
    std::uint32_t count = 0;
    if (!ReadCount(count, kFileVertexSize, label.c_str()))
        return false;
    if (!ReadFileVertices(*this, count, mesh.vertices))
        return Reject("the file ends inside the %s", label.c_str());
    return true;
}

bool ModelFile::ReadTriangleGroups(MeshBlock& mesh, const char* what)
{
    // Every group takes at least its triangle count, and its strip list header when present.
    const std::uint64_t minGroupSize = 4 + (m_header.HasStripLists() ? kStripListMinSize : 0);
    const std::string label = std::string("triangle groups of the ") + what;
    std::uint32_t count = 0;
    if (!ReadCount(count, minGroupSize, label.c_str()))
        return false;
    mesh.groups.resize(count);
    for (std::uint32_t g = 0; g < count; ++g) {
        const std::string triangles =
            "triangles of group " + std::to_string(g) + " of the " + what;
        std::uint32_t triangleCount = 0;
        if (!ReadCount(triangleCount, kFileTriangleSize, triangles.c_str()))
            return false;
        if (!ReadFileTriangles(*this, triangleCount, mesh.groups[g].triangles))
            return Reject("the file ends inside the %s", triangles.c_str());
    }
    return true;
}

bool ModelFile::ReadStripLists(MeshBlock& mesh, const char* what)
{
    // Strip lists have no count of their own in the file: there is one per group, in group order,
    // after all the groups.
    mesh.stripLists.resize(mesh.groups.size());
    for (std::size_t g = 0; g < mesh.stripLists.size(); ++g) {
        if (!ReadStripList(*this, mesh.stripLists[g])) {
            return Reject("the strip list of group %zu of the %s is cut short or longer than the file",
                          g, what);
        }
    }
    return true;
}

bool ModelFile::CheckIndices(const MeshBlock& mesh, const char* what)
{
    const std::uint32_t vertexCount = mesh.VertexCount();
    for (std::size_t g = 0; g < mesh.groups.size(); ++g) {
        // A negative result means that no triangle is out of range; otherwise it is the position
        // of the offending one, used below to report its three indices.
        const long bad = FindTriangleOutOfRange(mesh.groups[g], vertexCount);
        if (bad >= 0) {
            const auto& index = mesh.groups[g].triangles[static_cast<std::size_t>(bad)].index;
            return Reject("triangle %ld of group %zu of the %s uses vertices %u, %u, %u of its %u",
                          bad, g, what, index[0], index[1], index[2], vertexCount);
        }
    }
    // For files without strip lists this vector is empty and the loop does nothing.
    for (std::size_t g = 0; g < mesh.stripLists.size(); ++g) {
        const long bad = FindStripIndexOutOfRange(mesh.stripLists[g], vertexCount);
        if (bad >= 0) {
            return Reject("index %ld of the strip list of group %zu of the %s is vertex %u of its %u",
                          bad, g, what, mesh.stripLists[g].indices[static_cast<std::size_t>(bad)],
                          vertexCount);
        }
    }
    return true;
}

bool ModelFile::ReadSubMeshes()
{
    // The least a sub-mesh can be: a vertex count, a group count and its bounding volume.
    const std::uint64_t minSubMeshSize = 4 + 4 + kBoundingVolumeSize;
    std::uint32_t count = 0;
    // The minimum comes to 36 bytes, so a claim of 100 sub-meshes with 1000 bytes left is refused,
    // as it would need at least 3600.
    if (!ReadCount(count, minSubMeshSize, "sub-meshes"))
        return false;
    m_subMeshes.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string what = "sub-mesh " + std::to_string(i);
        SubMeshRecord& sub = m_subMeshes[i];
        // The volume follows its mesh in the file, so the mesh has to be read in full first. The
        // wheel check then works on values already stored in the record.
        if (!ReadMeshBlock(sub.mesh, what.c_str()) ||
            !ReadBoundingVolume(sub.volume, ("bounding volume of " + what).c_str()) ||
            !CheckWheel(sub.volume, i))
            return false;
    }
    return true;
}

bool ModelFile::ReadBoundingVolume(BoundingVolume& volume, const char* what)
{
    std::uint8_t bytes[kBoundingVolumeSize];
    if (!Read(bytes, sizeof bytes))
        return Reject("the file ends inside a %s", what);
    // The 28 bytes are the kind at 0, three sizes at 4, 8 and 12, and the centre at 16.
    volume.kind = I32At(bytes);
    for (int k = 0; k < 3; ++k)
        volume.size[k] = F32At(bytes + 4 + 4 * k);
    volume.centre = Vector3At(bytes + 16);
    return true;
}

bool ModelFile::CheckShape(const BoundingVolume& shape, std::uint32_t index)
{
    // Shapes of another kind make no geom and no mass, so nothing of theirs reaches the physics.
    if (!shape.IsKnownKind())
        return true;
    // All three sizes are checked for a sphere too, because masses are made as boxes over the
    // three sizes.
    for (float s : shape.size) {
        if (!IsSaneLength(s)) {
            return Reject("collision shape %u has sizes (%g, %g, %g) that the physics cannot take",
                          index, shape.size[0], shape.size[1], shape.size[2]);
        }
    }
    if (!IsSanePosition(shape.centre)) {
        return Reject("collision shape %u is centred at (%g, %g, %g), outside the world", index,
                      shape.centre.x, shape.centre.y, shape.centre.z);
    }
    return true;
}

// Unlike CheckShape, this ignores the kind and asks for a usable length only in the first size.
// The other two need only be finite, so zeros there do no harm.
bool ModelFile::CheckWheel(const BoundingVolume& volume, std::uint32_t index)
{
    // A car hangs a wheel of radius size[0] at the centre of each sub-mesh.
    if (!IsSaneLength(volume.size[0]) || !AllFinite({volume.size[1], volume.size[2]})) {
        return Reject("sub-mesh %u has sizes (%g, %g, %g): its radius cannot be a wheel's", index,
                      volume.size[0], volume.size[1], volume.size[2]);
    }
    if (!IsSanePosition(volume.centre)) {
        return Reject("sub-mesh %u is centred at (%g, %g, %g), outside the world", index,
                      volume.centre.x, volume.centre.y, volume.centre.z);
    }
    return true;
}

bool ModelFile::ReadMaterials()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kMaterialRecordSize, "materials"))
        return false;
    if (!ReadMaterialRecords(*this, count, m_materials))
        return Reject("the file ends inside the materials");
    for (std::uint32_t i = 0; i < count; ++i) {
        const MaterialRecord& m = m_materials[i];
        // The terminator is checked before TextureName is called, so the name is only taken from a
        // field in which it ends.
        if (!m.HasTerminatedName())
            return Reject("the texture name of material %u has no terminator within its 100 bytes", i);
        if (!IsSafeTextureName(m.TextureName())) {
            return Reject("the texture name \"%s\" of material %u leaves the textures folder",
                          PrintableName(m.TextureName()).c_str(), i);
        }
    }
    return true;
}

bool ModelFile::ReadEmitters()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kEmitterRecordSize, "emitter points"))
        return false;
    m_emitters.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t b[kEmitterRecordSize];
        if (!Read(b, sizeof b))
            return Reject("the file ends inside emitter point %u", i);
        EmitterRecord& e = m_emitters[i];
        // The fields fill the 52-byte record: seven 4-byte values up to offset 28, then two
        // vectors of 12 bytes each. The unused word at 16 is stored but not checked.
        e.kind = I32At(b);
        e.speedMin = F32At(b + 4);
        e.speedRange = F32At(b + 8);
        e.spread = F32At(b + 12);
        e.unused = U32At(b + 16);
        e.interval = F32At(b + 20);
        e.life = F32At(b + 24);
        e.offset = Vector3At(b + 28);
        e.direction = Vector3At(b + 40);
        // The record's bytes are already consumed here, so skipping the checks does not shift the
        // next record.
        if (e.kind < 0 || e.kind > 3)
            continue;  // makes no emitter
        // The direction need only be finite, while the offset must also lie within the world. This
        // test has to come before the interval test, where a NaN would fail both comparisons and
        // slip through.
        if (!AllFinite({e.speedMin, e.speedRange, e.spread, e.interval, e.life}) ||
            !IsSanePosition(e.offset) || !IsFiniteVector(e.direction))
            return Reject("emitter point %u holds values that are not finite or outside the world", i);
        // An interval of 0 or below passes as silent, 0.5 is refused and 1 is the shortest
        // accepted.
        if (e.interval > kSilentEmitterInterval && e.interval < kMinEmitterInterval) {
            return Reject("emitter point %u asks for a particle every %g ms (at least %g, or 0 for none)",
                          i, e.interval, kMinEmitterInterval);
        }
    }
    return true;
}

bool ModelFile::ReadHardpoints()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kHardpointRecordSize, "hardpoints"))
        return false;
    m_hardpoints.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t b[kHardpointRecordSize];
        if (!Read(b, sizeof b))
            return Reject("the file ends inside hardpoint %u", i);
        HardpointRecord& h = m_hardpoints[i];
        h.position = Vector3At(b);
        // The remaining 74 of the 86 bytes are kept as they came.
        std::memcpy(h.rest.data(), b + 12, h.rest.size());
    }
    // Only the first is used: the turret mount, from which shots leave.
    if (count > 0 && !IsSanePosition(m_hardpoints[0].position)) {
        const Vector3& p = m_hardpoints[0].position;
        return Reject("the first hardpoint is at (%g, %g, %g), outside the world", p.x, p.y, p.z);
    }
    return true;
}

// Reads a one-byte flag and, when it is not zero, a point. With a zero flag no coordinates follow,
// so the next section starts at the very next byte.
bool ModelFile::ReadOptionalPoint(bool& present, Vector3& point, const char* what)
{
    present = false;
    point = Vector3{};
    std::uint8_t flag = 0;
    if (!ReadU8(flag))
        return Reject("the file ends before the %s flag", what);
    if (flag == 0)
        return true;
    if (!ReadVector3(point))
        return Reject("the file ends inside the %s", what);
    if (!IsSanePosition(point))
        return Reject("the %s (%g, %g, %g) is outside the world", what, point.x, point.y, point.z);
    // Set last, so the flag is true only for a point that was read whole and passed the position
    // check.
    present = true;
    return true;
}

bool ModelFile::ReadMuzzle()
{
    return ReadOptionalPoint(m_hasMuzzle, m_muzzle, "muzzle point");
}

bool ModelFile::ReadPivot()
{
    return ReadOptionalPoint(m_hasPivot, m_pivot, "pivot");
}

bool ModelFile::ReadTrailer()
{
    // Two blocks of 120 bytes, 240 in all, are required even though their contents are not
    // checked.
    for (TrailerBlock& block : m_trailer) {
        if (!Read(block.data(), block.size()))
            return Reject("the file ends inside the trailer");
    }
    return true;
}
