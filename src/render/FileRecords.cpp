/*
 * Decodes counted arrays of packed records into structs, and holds the checks that callers apply
 * to the decoded values. Each array reader clears its output, checks the count against the file,
 * reads the whole block in one go and only then sizes the output and picks fields out by byte
 * offset. A failed read therefore leaves the array empty. The readers do not judge indices, names
 * or numbers; that is left to the check functions further down.
 */
#include "render/FileRecords.h"

#include "platform/Files.h"
#include "render/BinaryFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool MaterialRecord::HasTerminatedName() const
{
    return std::find(textureName.begin(), textureName.end(), '\0') != textureName.end();
}

std::string MaterialRecord::TextureName() const
{
    // Without a zero byte the search stops at the end of the array, so the result is then the full
    // 100 characters.
    const auto end = std::find(textureName.begin(), textureName.end(), '\0');
    return std::string(textureName.begin(), end);
}

void MaterialRecord::SetTextureName(std::string_view name)
{
    textureName.fill('\0');
    // One byte is held back for the terminator: a name of 120 characters is cut to 99, and byte 99
    // keeps the zero from the fill.
    const std::size_t n = std::min(name.size(), kMaterialNameSize - 1);
    std::memcpy(textureName.data(), name.data(), n);
}

bool ReadFileVertices(BinaryFile& file, std::uint32_t count, RecordArray<FileVertex>& out)
{
    out.clear();
    // This comes before the allocation below, so the buffer can never be larger than what the file
    // still holds.
    if (!file.Fits(count, kFileVertexSize))
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kFileVertexSize);
    if (!file.Read(bytes.data(), bytes.size()))
        return false;
    out.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * kFileVertexSize;
        FileVertex& v = out[i];
        // Fields are read at fixed offsets rather than by copying the struct, whose layout in
        // memory need not match the 44 packed bytes.
        v.position = BinaryFile::Vector3At(p);
        v.normal = BinaryFile::Vector3At(p + 12);
        v.colour = BinaryFile::U32At(p + 24);
        v.u = BinaryFile::F32At(p + 28);
        v.v = BinaryFile::F32At(p + 32);
        v.unused = {BinaryFile::F32At(p + 36), BinaryFile::F32At(p + 40)};
    }
    return true;
}

bool ReadFileTriangles(BinaryFile& file, std::uint32_t count, RecordArray<FileTriangle>& out)
{
    out.clear();
    if (!file.Fits(count, kFileTriangleSize))
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kFileTriangleSize);
    if (!file.Read(bytes.data(), bytes.size()))
        return false;
    out.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * kFileTriangleSize;
        FileTriangle& t = out[i];
        t.unused0 = BinaryFile::U16At(p);
        // The first index starts at byte 2, after the unused word; the three end at byte 8, where
        // the last four bytes begin.
        t.index = {BinaryFile::U16At(p + 2), BinaryFile::U16At(p + 4), BinaryFile::U16At(p + 6)};
        t.unused1 = BinaryFile::U32At(p + 8);
    }
    return true;
}

bool ReadMaterialRecords(BinaryFile& file, std::uint32_t count, RecordArray<MaterialRecord>& out)
{
    out.clear();
    if (!file.Fits(count, kMaterialRecordSize))
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kMaterialRecordSize);
    if (!file.Read(bytes.data(), bytes.size()))
        return false;
    out.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * kMaterialRecordSize;
        MaterialRecord& m = out[i];
        std::memcpy(m.textureName.data(), p, kMaterialNameSize);
        // The values lie at bytes 100, 104 and 108, and the blocks at 112, 124 and 136, which ends
        // the record at byte 148.
        for (int k = 0; k < 3; ++k)
            m.values[k] = BinaryFile::U32At(p + 100 + 4 * k);
        for (int k = 0; k < 3; ++k)
            std::memcpy(m.blocks[k].data(), p + 112 + 12 * k, 12);
    }
    return true;
}

bool ReadStripList(BinaryFile& file, StripList& out)
{
    out.indices.clear();
    std::uint32_t count = 0;
    // The primitive code is stored as read, even an unknown one; IsValidPrimitive is the check for
    // it.
    if (!file.ReadI32(out.primitive) || !file.ReadU32(count))
        return false;
    if (!file.Fits(count, 2))
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 2);
    if (!file.Read(bytes.data(), bytes.size()))
        return false;
    out.indices.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out.indices[i] = BinaryFile::U16At(bytes.data() + 2 * static_cast<std::size_t>(i));
    return true;
}

long FindTriangleOutOfRange(const TriangleGroup& group, std::uint32_t vertexCount)
{
    for (std::size_t i = 0; i < group.triangles.size(); ++i) {
        for (std::uint16_t index : group.triangles[i].index) {
            // With 4 vertices the indices 0 to 3 pass and 4 fails. With no vertices any triangle
            // fails, while an empty group passes.
            if (index >= vertexCount)
                return static_cast<long>(i);
        }
    }
    return -1;
}

long FindStripIndexOutOfRange(const StripList& list, std::uint32_t vertexCount)
{
    // The result is a position in the index list, not a triangle number.
    for (std::size_t i = 0; i < list.indices.size(); ++i) {
        if (list.indices[i] >= vertexCount)
            return static_cast<long>(i);
    }
    return -1;
}

bool IsSafeTextureName(std::string_view name)
{
    return platform::StaysInsideFolder(name);
}

bool IsSaneLength(float length)
{
    // NaN and infinity are refused, and both limits are themselves allowed; zero and negative
    // lengths fall below the minimum.
    return std::isfinite(length) && length >= kMinPhysicsLength && length <= kMaxPhysicsLength;
}

bool IsSaneMass(float mass)
{
    return std::isfinite(mass) && mass >= kMinPhysicsMass && mass <= kMaxPhysicsMass;
}

bool IsSaneCoordinate(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxPhysicsCoordinate;
}

bool IsSanePosition(const Vector3& position)
{
    return IsSaneCoordinate(position.x) && IsSaneCoordinate(position.y) && IsSaneCoordinate(position.z);
}

bool IsFiniteVector(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsSaneDirection(const Vector3& direction)
{
    if (!IsFiniteVector(direction))
        return false;
    // In double the square of a component near the float limit, about 1e38, stays finite instead
    // of overflowing.
    const double x = direction.x, y = direction.y, z = direction.z;
    // The length has to exceed 1e-6: a vector (1e-5, 0, 0) passes with 1e-10, while (1e-7, 0, 0)
    // fails with 1e-14.
    return x * x + y * y + z * z > 1e-12;
}

bool AllFinite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

std::string PrintableName(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        // Where char is signed, bytes from 0x80 up are negative, so the comparison needs the
        // unsigned value.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) c = '?';
    }
    return out;
}
