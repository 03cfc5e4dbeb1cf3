/*
 * Turns a level description into the bytes of a level file, and sorts triangle groups into the
 * quadtree such a description can carry. Serialize appends the sections in a fixed order to one
 * buffer, and Write puts that buffer on disk in one go. BuildTree splits a square on the ground
 * plane recursively and copies triangles into the leaves. Those copies still index the shared
 * vertex array, so the vertices must keep their order after the tree is built.
 */
#include "LevelWriter.h"

#include "platform/Files.h"
#include "render/LittleEndianWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// Little-endian, packed: the layout the reader decodes field by field.
class Bytes : public LittleEndianWriter {
public:
    void Colour(const LevelColour& c)
    {
        F32(c.red);
        F32(c.green);
        F32(c.blue);
    }
    // Counts take 32 bits in the file, whatever the width of size_t.
    void Count(std::size_t n) { U32(static_cast<std::uint32_t>(n)); }
};

void WriteVertex(Bytes& out, const FileVertex& v)
{
    out.Vec(v.position);
    out.Vec(v.normal);
    out.U32(v.colour);
    out.F32(v.u);
    out.F32(v.v);
    out.F32(v.unused[0]);
    out.F32(v.unused[1]);
}

void WriteGroup(Bytes& out, const TriangleGroup& group)
{
    // In a level file the 16-bit value comes before the count.
    out.U16(group.value);
    out.Count(group.triangles.size());
    for (const FileTriangle& t : group.triangles) {
        // The unused fields are written too, because they hold their place in the record: 2 bytes,
        // three 2-byte indices, then 4 bytes.
        out.U16(t.unused0);
        for (std::uint16_t index : t.index)
            out.U16(index);
        out.U32(t.unused1);
    }
}

void WriteMaterial(Bytes& out, const MaterialRecord& m)
{
    // No length goes in front of the name or the blocks, so a reader has to know their sizes
    // beforehand.
    out.Raw(m.textureName.data(), m.textureName.size());
    for (std::uint32_t v : m.values)
        out.U32(v);
    for (const auto& block : m.blocks)
        out.Raw(block.data(), block.size());
}

void WriteSun(Bytes& out, const SunRecord& sun)
{
    out.Raw(sun.unused0.data(), sun.unused0.size());
    out.Vec(sun.direction);
    out.F32(sun.intensity);
    out.Colour(sun.colour);
    out.Raw(sun.unused1.data(), sun.unused1.size());
}

void WriteSpawnPoint(Bytes& out, const SpawnPointRecord& s)
{
    out.I32(s.unused);
    out.I32(s.kind);
    out.Vec(s.position);
    out.Vec(s.up);
    out.Vec(s.direction);
}

void WriteObject(Bytes& out, const LevelEntityRecord& e)
{
    out.Raw(e.modelName.data(), e.modelName.size());
    out.I32(e.kind);
    out.F32(e.mass);
    out.U16(e.health);
    out.U16(e.unused);
    out.Vec(e.position);
    out.Vec(e.up);
    out.Vec(e.direction);
}

// Writes a node and then its subtree, depth first. Nothing in the node says whether strip lists
// follow, so withStripLists must agree with the version word at the head of the file.
void WriteNode(Bytes& out, const QuadTreeFileNode& node, bool withStripLists)
{
    out.F32(node.radius);
    out.Vec(node.centre);
    out.F32(node.firstHeight);
    out.F32(node.secondHeight);
    out.Raw(node.childFlag.data(), node.childFlag.size());
    // An inner node ends after its children and carries no groups of its own. Every child pointer
    // must be set, since each is dereferenced.
    if (node.HasChildren()) {
        for (const auto& child : node.children)
            WriteNode(out, *child, withStripLists);
        return;
    }
    out.Count(node.groups.size());
    for (const TriangleGroup& g : node.groups)
        WriteGroup(out, g);
    if (!withStripLists)
        return;
    // One entry per group: the group's triangles again as one indexed triangle list.
    out.Count(node.groups.size());
    for (const TriangleGroup& g : node.groups) {
        // An empty group still gets its entry, a zero count and the 16-bit zero, so entries stay
        // in step with the groups. A group of two triangles writes count 1, the zero, the
        // primitive type, the index count 6 and six indices.
        out.Count(g.triangles.empty() ? 0 : 1);
        out.U16(0);
        if (g.triangles.empty())
            continue;
        out.I32(static_cast<std::int32_t>(StripPrimitive::TriangleList));
        out.Count(g.triangles.size() * 3);
        for (const FileTriangle& t : g.triangles) {
            for (std::uint16_t index : t.index)
                out.U16(index);
        }
    }
}

// Names a triangle by its place in the source groups, so splitting a node moves these small
// records and leaves the triangles where they are.
struct TriangleRef {
    std::uint32_t group;
    std::uint32_t triangle;
    float x;  // the triangle's centre on the ground plane
    float z;
};

// Starts inside out, so the first point added becomes both corners. Add changes all axes together,
// which is why Empty can test x alone.
struct Box {
    Vector3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()};
    Vector3 max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                std::numeric_limits<float>::lowest()};

    bool Empty() const { return min.x > max.x; }
    void Add(const Vector3& p)
    {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

// Keeps references to the vertices and groups, which must outlive it; the finished tree holds its
// own triangle copies.
class TreeBuilder {
public:
    TreeBuilder(const RecordArray<FileVertex>& vertices, const std::vector<TriangleGroup>& groups,
                const QuadTreeLimits& limits)
        : m_vertices(vertices), m_groups(groups), m_limits(limits)
    {
    }

    std::unique_ptr<QuadTreeFileNode> Build()
    {
        std::vector<TriangleRef> refs;
        Box all;
        for (std::uint32_t g = 0; g < m_groups.size(); ++g) {
            for (std::uint32_t t = 0; t < m_groups[g].triangles.size(); ++t) {
                const FileTriangle& tri = m_groups[g].triangles[t];
                float x = 0.0f, z = 0.0f;
                for (std::uint16_t index : tri.index) {
                    const Vector3& p = m_vertices[index].position;
                    all.Add(p);
                    x += p.x;
                    z += p.z;
                }
                refs.push_back({g, t, x / 3.0f, z / 3.0f});
            }
        }
        // Without triangles the box shrinks to the origin, which gives a root square of half
        // extent 1 instead of one worked out from the extreme start values.
        if (all.Empty())
            all.Add(Vector3{});
        // Set before the first call to Node, because SetBounds places empty nodes at this height.
        m_floor = all.min.y;
        const float cx = 0.5f * (all.min.x + all.max.x);
        const float cz = 0.5f * (all.min.z + all.max.z);
        // Half the longer side plus a margin of 1 makes a square over the whole level: 100 by 60
        // units gives 51.
        const float half = 0.5f * std::max(all.max.x - all.min.x, all.max.z - all.min.z) + 1.0f;
        return Node(cx, cz, half, refs, 0);
    }

private:
    std::unique_ptr<QuadTreeFileNode> Node(float cx, float cz, float half, const std::vector<TriangleRef>& refs,
                                           int depth)
    {
        auto node = std::make_unique<QuadTreeFileNode>();
        SetBounds(*node, cx, cz, half, refs);
        // The size limit applies to the children: with a minimum of 8, a half extent of 16 may
        // split but 15 may not. The depth limit also stops triangles with the same centre from
        // being split again and again, since they always land in one child.
        const bool split = refs.size() > m_limits.maxTrianglesPerLeaf && depth < m_limits.maxDepth &&
                           half * 0.5f >= m_limits.minHalfExtent;
        if (!split) {
            // A leaf has a group for each source group, even an empty one, so a group's index
            // means the same in every leaf.
            node->groups.resize(m_groups.size());
            for (std::size_t g = 0; g < m_groups.size(); ++g)
                node->groups[g].value = m_groups[g].value;
            for (const TriangleRef& r : refs)
                node->groups[r.group].triangles.push_back(m_groups[r.group].triangles[r.triangle]);
            return node;
        }
        node->childFlag[0] = 1;
        // Children in the order of the box corners: (-x, +z), (-x, -z), (+x, +z), (+x, -z).
        const float q = half * 0.5f;
        const float offsets[4][2] = {{-q, q}, {-q, -q}, {q, q}, {q, -q}};
        std::vector<TriangleRef> parts[4];
        for (const TriangleRef& r : refs) {
            // The index matches the offsets above: around centre (0, 0), a triangle at x 3, z -2
            // gets 2 + 1 = 3, the (+x, -z) child. A centre on a dividing line goes to the +x or +z
            // side, so each triangle lands in exactly one child.
            const int k = (r.x >= cx ? 2 : 0) + (r.z < cz ? 1 : 0);
            parts[k].push_back(r);
        }
        // A part without triangles still becomes a leaf, so an inner node has all four children.
        for (int k = 0; k < 4; ++k)
            node->children[k] = Node(cx + offsets[k][0], cz + offsets[k][1], q, parts[k], depth + 1);
        return node;
    }

    void SetBounds(QuadTreeFileNode& node, float cx, float cz, float half, const std::vector<TriangleRef>& refs)
    {
        Box box;
        // An empty node gets a flat box at the level's lowest height.
        box.Add({cx - half, m_floor, cz - half});
        box.Add({cx + half, m_floor, cz + half});
        if (!refs.empty()) {
            box = Box{};
            // The zero heights are placeholders, replaced below; kept, they would stretch a node
            // lying between 50 and 60 down to 0.
            box.Add({cx - half, 0.0f, cz - half});
            box.Add({cx + half, 0.0f, cz + half});
            Box heights;
            for (const TriangleRef& r : refs) {
                for (std::uint16_t index : m_groups[r.group].triangles[r.triangle].index) {
                    const Vector3& p = m_vertices[index].position;
                    // Triangles are assigned by their centre, so corners can lie outside the
                    // square and the box has to grow over them.
                    box.Add(p);
                    heights.Add(p);
                }
            }
            // Only the triangles decide the heights; the square only widens the box.
            box.min.y = heights.min.y;
            box.max.y = heights.max.y;
        }
        const Vector3 h = (box.max - box.min) * 0.5f;
        node.centre = (box.min + box.max) * 0.5f;
        // Half the box's diagonal, so the sphere reaches every corner: half sizes 3, 2 and 6 give
        // 7.
        node.radius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
        // The lower face first, as the level's drawing builds the box corners.
        node.firstHeight = -h.y;
        node.secondHeight = h.y;
    }

    const RecordArray<FileVertex>& m_vertices;
    const std::vector<TriangleGroup>& m_groups;
    QuadTreeLimits m_limits;
    float m_floor = 0.0f;
};

}  // namespace

std::vector<std::uint8_t> LevelWriter::Serialize(const LevelDescription& level)
{
    Bytes out;
    // Four bytes, because the string's terminating zero is part of the mark.
    out.Raw("QOR", 4);
    out.U32(level.withStripLists ? kLevelVersion11Bits : kLevelVersion10Bits);
    // Announces the tree, which comes last in the file.
    out.U8(level.tree ? 1 : 0);

    out.Count(level.vertices.size());
    for (const FileVertex& v : level.vertices)
        WriteVertex(out, v);

    out.Count(level.groups.size());
    for (const TriangleGroup& g : level.groups)
        WriteGroup(out, g);

    out.Count(level.materials.size());
    for (const MaterialRecord& m : level.materials)
        WriteMaterial(out, m);

    // Each list left empty still needs its zero count, or everything after it would shift.
    out.Count(0);  // first list
    out.U8(level.hasSun ? 1 : 0);
    if (level.hasSun)
        WriteSun(out, level.sun);
    out.Colour(level.ambient);
    out.Count(0);  // second list

    out.Count(level.spawnPoints.size());
    for (const SpawnPointRecord& s : level.spawnPoints)
        WriteSpawnPoint(out, s);

    out.Count(0);  // third list

    out.Count(level.objects.size());
    for (const LevelEntityRecord& e : level.objects)
        WriteObject(out, e);

    if (level.tree)
        WriteNode(out, *level.tree, level.withStripLists);
    return std::move(out.Data());
}

bool LevelWriter::Write(const std::string& path, const LevelDescription& level)
{
    // Serialized before the file is opened, so the old contents are cut off only once the new
    // bytes are ready.
    const std::vector<std::uint8_t> bytes = Serialize(level);
    const std::string resolved = platform::ResolvePathForWrite(path);
    const std::string folder = std::filesystem::path(resolved).parent_path().string();
    // A bare file name has no parent folder, and then there is nothing to create.
    if (!folder.empty() && !platform::CreateDirectories(folder)) {
        std::fprintf(stderr, "assetgen: cannot create the folder %s\n", folder.c_str());
        return false;
    }
    std::ofstream file;
    // Binary mode keeps bytes that look like line ends from being translated on some platforms.
    if (!platform::OpenOutput(file, resolved, std::ios::out | std::ios::binary | std::ios::trunc)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", resolved.c_str());
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the check has to come after it to catch a late
    // write error.
    file.close();
    if (!file) {
        std::fprintf(stderr, "assetgen: writing %s failed\n", resolved.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<QuadTreeFileNode> LevelWriter::BuildTree(const RecordArray<FileVertex>& vertices,
                                                         const std::vector<TriangleGroup>& groups,
                                                         const QuadTreeLimits& limits)
{
    return TreeBuilder(vertices, groups, limits).Build();
}
