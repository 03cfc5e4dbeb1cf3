/*
 * Turns the bytes of a level file into checked records, one section after another in the order the
 * file stores them. Load clears the old level and hands the path to the base class, whose reading
 * runs ReadAll; that chain stops at the first section that returns false. Later sections lean on
 * earlier ones: triangle and strip indices are checked against the vertices already read, and a
 * leaf's group count against the top-level groups. The culling tree comes last and is read by
 * recursion, each node straight after its parent or its previous sibling's whole subtree.
 */
#include "world/BinaryLevelFile.h"

#include "app/Log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

bool LevelHeader::HasStripLists() const
{
    // Compares the stored bits, not the value: 1.1 has no exact float form, so a test against the
    // double 1.1 would fail even for a proper file.
    return std::bit_cast<std::uint32_t>(version) == kLevelVersion11Bits;
}

bool LevelHeader::IsKnownVersion() const
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(version);
    return bits == kLevelVersion10Bits || bits == kLevelVersion11Bits;
}

bool LevelEntityRecord::HasTerminatedName() const
{
    return std::find(modelName.begin(), modelName.end(), '\0') != modelName.end();
}

std::string LevelEntityRecord::ModelName() const
{
    // With no terminator the search ends at the array's end and all 100 bytes become the name, so
    // nothing past the array is read.
    const auto end = std::find(modelName.begin(), modelName.end(), '\0');
    return std::string(modelName.begin(), end);
}

void LevelEntityRecord::SetModelName(std::string_view name)
{
    // The fill supplies the terminator, as the copy below stops at 99 bytes: a name of 120
    // characters keeps its first 99 and byte 99 stays zero.
    modelName.fill('\0');
    const std::size_t n = std::min(name.size(), kLevelModelNameSize - 1);
    std::memcpy(modelName.data(), name.data(), n);
}

// Counts by recursion: a leaf gives 1 and a parent the sum of its children, so a root with three
// leaves and one child split into four gives 3 + 4 = 7. A null child adds nothing.
std::size_t QuadTreeFileNode::LeafCount() const
{
    if (!HasChildren())
        return 1;
    std::size_t n = 0;
    for (const auto& child : children)
        n += child ? child->LeafCount() : 0;
    return n;
}

int QuadTreeFileNode::Depth() const
{
    // Starting at -1 makes a node without children come out as 0; a parent of leaves gets 0 + 1 =
    // 1.
    int deepest = -1;
    for (const auto& child : children) {
        if (child)
            deepest = std::max(deepest, child->Depth());
    }
    return deepest + 1;
}

BinaryLevelFile::~BinaryLevelFile()
{
    Unload();
}

bool BinaryLevelFile::Load(std::string_view path)
{
    // Clearing comes first because the readers fill the members in place, and a section that the
    // new file lacks, such as the sun or the tree, would otherwise keep the old level's data.
    Unload();
    return ReadFile(path);
}

void BinaryLevelFile::Unload()
{
    m_header = LevelHeader{};
    m_vertices.clear();
    m_groups.clear();
    m_materials.clear();
    m_firstList.clear();
    m_hasSun = false;
    m_sun = SunRecord{};
    m_ambient = LevelColour{};
    m_secondList.clear();
    m_spawnPoints.clear();
    m_thirdList.clear();
    m_levelEntities.clear();
    m_root.reset();
}

// Sums the top-level groups only. The leaves hold the same triangles again, so adding them would
// count each one twice or more.
std::uint32_t BinaryLevelFile::TriangleCount() const
{
    std::uint32_t n = 0;
    for (const TriangleGroup& g : m_groups)
        n += g.TriangleCount();
    return n;
}

bool BinaryLevelFile::ReadAll()
{
    // The order is the file's layout and cannot change: no section stores its offset, so each
    // reader starts where the one before it stopped.
    return ReadHeader() && ReadVertices() && ReadTopLevelGroups() && ReadMaterials() && ReadLighting() &&
           ReadRawList(m_secondList, "records of the second list") && ReadSpawnPoints() &&
           ReadThirdList() && ReadLevelEntities() && ReadTree();
}

// Reads a 32-bit count and then that many records of N bytes without interpreting them. The bytes
// must be consumed even though they go unused, or the next section would start in the wrong place.
template <std::size_t N>
bool BinaryLevelFile::ReadRawList(RecordArray<std::array<std::uint8_t, N>>& list, const char* what)
{
    list.clear();
    std::uint32_t count = 0;
    if (!ReadCount(count, N, what))
        return false;
    list.resize(count);
    for (auto& record : list) {
        if (!Read(record.data(), N))
            return Reject("the file ends inside the %s", what);
    }
    return true;
}

bool BinaryLevelFile::ReadHeader()
{
    // Nine bytes: the magic at 0, the version at 4 and the tree flag at 8. Any version is let
    // through here; one other than 1.1 is read as having no strip lists.
    std::uint8_t bytes[kLevelHeaderSize];
    if (!Read(bytes, sizeof bytes))
        return Reject("the file is shorter than a level header");
    if (std::memcmp(bytes, "QOR", 4) != 0)
        return Reject("not a level file (the magic is not \"QOR\" and a zero byte)");
    std::memcpy(m_header.magic.data(), bytes, 4);
    m_header.version = F32At(bytes + 4);
    m_header.treeFlag = bytes[8];
    return true;
}

bool BinaryLevelFile::ReadVertices()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kFileVertexSize, "vertices"))
        return false;
    if (!ReadFileVertices(*this, count, m_vertices))
        return Reject("the file ends inside the vertices");
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        const Vector3& p = m_vertices[i].position;
        // The collision mesh hands these to the physics engine as they are.
        if (!IsSanePosition(p))
            return Reject("vertex %zu is at (%g, %g, %g), outside the world", i, p.x, p.y, p.z);
    }
    return true;
}

// Reads one group, for the top level and the leaves alike: a 16-bit value, a triangle count, then
// the triangles. Needs the vertices loaded, since every index must be below VertexCount(). The
// parameters what and index only name the group in the log.
bool BinaryLevelFile::ReadLevelGroup(TriangleGroup& group, const char* what, std::size_t index)
{
    if (!ReadU16(group.value))
        return Reject("the file ends inside %s %zu", what, index);
    std::uint32_t count = 0;
    char label[96];
    std::snprintf(label, sizeof label, "triangles of %s %zu", what, index);
    if (!ReadCount(count, kFileTriangleSize, label))
        return false;
    if (!ReadFileTriangles(*this, count, group.triangles))
        return Reject("the file ends inside the %s", label);
    // A negative result means that all indices are in range; otherwise it is the position of the
    // offending triangle, used to report its three indices.
    const long bad = FindTriangleOutOfRange(group, VertexCount());
    if (bad >= 0) {
        const FileTriangle& t = group.triangles[static_cast<std::size_t>(bad)];
        return Reject("triangle %ld of %s %zu uses vertices %u, %u, %u of the level's %u", bad, what, index,
                      t.index[0], t.index[1], t.index[2], VertexCount());
    }
    return true;
}

bool BinaryLevelFile::ReadTopLevelGroups()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kLevelGroupMinSize, "triangle groups"))
        return false;
    if (count == 0)
        return Reject("the level has no triangle groups");
    m_groups.resize(count);
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (!ReadLevelGroup(m_groups[i], "group", i))
            return false;
    }
    return true;
}

bool BinaryLevelFile::ReadMaterials()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kMaterialRecordSize, "materials"))
        return false;
    if (!ReadMaterialRecords(*this, count, m_materials))
        return Reject("the file ends inside the materials");
    for (std::size_t i = 0; i < m_materials.size(); ++i) {
        const MaterialRecord& m = m_materials[i];
        // The terminator is tested before the name is used as text, so the folder check and the
        // log work on a properly ended string.
        if (!m.HasTerminatedName())
            return Reject("the texture name of material %zu has no terminator within its 100 bytes", i);
        if (!IsSafeTextureName(m.TextureName())) {
            return Reject("the texture name \"%s\" of material %zu leaves the textures folder",
                          PrintableName(m.TextureName()).c_str(), i);
        }
    }
    return true;
}

bool BinaryLevelFile::ReadLighting()
{
    if (!ReadRawList(m_firstList, "records of the first list"))
        return false;
    std::uint8_t flag = 0;
    if (!ReadU8(flag))
        return Reject("the file ends before the sun flag");
    // Any non-zero byte means a sun. With a zero flag its 52 bytes are absent and the ambient
    // colour follows at once.
    m_hasSun = flag != 0;
    if (m_hasSun) {
        std::uint8_t b[kSunRecordSize];
        if (!Read(b, sizeof b))
            return Reject("the file ends inside the sun");
        std::memcpy(m_sun.unused0.data(), b, m_sun.unused0.size());
        // The sun record is 16 unused bytes, direction at 16, intensity at 28, colour at 32 and 8
        // unused bytes from 44, which makes 52.
        m_sun.direction = Vector3At(b + 16);
        m_sun.intensity = F32At(b + 28);
        m_sun.colour = {F32At(b + 32), F32At(b + 36), F32At(b + 40)};
        std::memcpy(m_sun.unused1.data(), b + 44, m_sun.unused1.size());
    }
    std::uint8_t a[kAmbientColourSize];
    if (!Read(a, sizeof a))
        return Reject("the file ends inside the ambient colour");
    m_ambient = {F32At(a), F32At(a + 4), F32At(a + 8)};
    return true;
}

bool BinaryLevelFile::ReadSpawnPoints()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kSpawnPointRecordSize, "spawn points"))
        return false;
    m_spawnPoints.resize(count);
    for (std::size_t i = 0; i < m_spawnPoints.size(); ++i) {
        std::uint8_t b[kSpawnPointRecordSize];
        if (!Read(b, sizeof b))
            return Reject("the file ends inside spawn point %zu", i);
        SpawnPointRecord& s = m_spawnPoints[i];
        // Fields are picked out by offset instead of copying the struct whole, so the result does
        // not depend on how the compiler pads it. The three vectors at 8, 20 and 32 end at byte
        // 44.
        s.unused = I32At(b);
        s.kind = I32At(b + 4);
        s.position = Vector3At(b + 8);
        s.up = Vector3At(b + 20);
        s.direction = Vector3At(b + 32);
        // The server builds a crate's place and rotation from these.
        if (!IsSanePosition(s.position) || !IsSaneDirection(s.up) || !IsSaneDirection(s.direction)) {
            return Reject("spawn point %zu has a place (%g, %g, %g) or orientation the physics cannot take", i,
                          s.position.x, s.position.y, s.position.z);
        }
    }
    return true;
}

bool BinaryLevelFile::ReadThirdList()
{
    return ReadRawList(m_thirdList, "records of the third list");
}

bool BinaryLevelFile::ReadLevelEntities()
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kLevelEntityRecordSize, "level objects"))
        return false;
    m_levelEntities.resize(count);
    for (std::size_t i = 0; i < m_levelEntities.size(); ++i) {
        std::uint8_t b[kLevelEntityRecordSize];
        if (!Read(b, sizeof b))
            return Reject("the file ends inside level object %zu", i);
        LevelEntityRecord& e = m_levelEntities[i];
        // The name fills bytes 0 to 99, and the fields follow without gaps up to the direction at
        // 136, ending at 148. They are stored first and checked after, so the messages can quote
        // them.
        std::memcpy(e.modelName.data(), b, kLevelModelNameSize);
        e.kind = I32At(b + 100);
        e.mass = F32At(b + 104);
        e.health = U16At(b + 108);
        e.unused = U16At(b + 110);
        e.position = Vector3At(b + 112);
        e.up = Vector3At(b + 124);
        e.direction = Vector3At(b + 136);
        if (!e.HasTerminatedName())
            return Reject("the model name of level object %zu has no terminator within its 100 bytes", i);
        // The model name goes through the same path check as the texture names, because it too is
        // used to find a file within a folder.
        if (!IsSafeTextureName(e.ModelName())) {
            return Reject("the model name \"%s\" of level object %zu leaves the models folder",
                          PrintableName(e.ModelName()).c_str(), i);
        }
        if (!IsSanePosition(e.position) || !IsSaneDirection(e.up) || !IsSaneDirection(e.direction)) {
            return Reject("level object %zu has a place (%g, %g, %g) or orientation the physics cannot take", i,
                          e.position.x, e.position.y, e.position.z);
        }
        if (!IsSaneMass(e.mass))
            return Reject("level object %zu has a mass of %g that the physics cannot take", i, e.mass);
    }
    return true;
}

bool BinaryLevelFile::ReadTree()
{
    // No tree is a valid level: nothing is read and Root() stays null, which callers have to
    // expect.
    if (!m_header.HasTree())
        return true;
    m_root = std::make_unique<QuadTreeFileNode>();
    return ReadNode(*m_root, 0);
}

bool BinaryLevelFile::ReadNode(QuadTreeFileNode& node, int depth)
{
    // The root is depth 0, so nodes at depth 16 are accepted and one at 17 is refused before any
    // of its bytes are read. This bounds the recursion.
    if (depth > kMaxQuadTreeDepth)
        return Reject("the culling tree is deeper than %d levels", kMaxQuadTreeDepth);
    std::uint8_t b[kQuadTreeNodeHeaderSize];
    if (!Read(b, sizeof b))
        return Reject("the file ends inside a culling tree node at depth %d", depth);
    node.radius = F32At(b);
    node.centre = Vector3At(b + 4);
    node.firstHeight = F32At(b + 16);
    node.secondHeight = F32At(b + 20);
    std::memcpy(node.childFlag.data(), b + 24, kQuadTreeChildFlagSize);
    // The frustum test takes these as they are; a NaN there would hide or show leaves at random.
    if (!AllFinite({node.radius, node.firstHeight, node.secondHeight}) || !IsFiniteVector(node.centre) ||
        node.radius < 0.0f) {
        return Reject("a culling tree node at depth %d has a bound that is not a finite size", depth);
    }
    // The bounds and child flag are common to both kinds of node; what follows the 36 bytes
    // depends on the flag, either groups or four more nodes.
    if (!node.HasChildren())
        return ReadLeaf(node);
    // Four children of at least a node header and a leaf's group count each.
    if (!Fits(4, kQuadTreeNodeHeaderSize + 4))
        return Reject("the four children of a culling tree node at depth %d cannot fit in the %llu bytes left",
                      depth, static_cast<unsigned long long>(BytesLeft()));
    // All four children are stored, depth first: the whole subtree of child 0 comes before the
    // header of child 1.
    for (auto& child : node.children) {
        child = std::make_unique<QuadTreeFileNode>();
        if (!ReadNode(*child, depth + 1))
            return false;
    }
    return true;
}

bool BinaryLevelFile::ReadLeaf(QuadTreeFileNode& node)
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kLevelGroupMinSize, "leaf groups"))
        return false;
    // Leaf group i is drawn with the level's material i: a leaf cannot name more groups than
    // the level has. Fewer are taken as empty.
    if (count > GroupCount())
        return Reject("a leaf of the culling tree holds %u groups, more than the level's %u", count, GroupCount());
    // Leaf triangles index the level's shared vertices, not a list of their own. In a level of 5
    // groups, a leaf with 3 fills groups 0 to 2, and Group(3) and Group(4) give null.
    node.groups.resize(count);
    for (std::size_t i = 0; i < node.groups.size(); ++i) {
        if (!ReadLevelGroup(node.groups[i], "leaf group", i))
            return false;
    }
    // The strip lists are not drawn, but skipping them would leave the reader inside this leaf
    // when the next node is due.
    if (m_header.HasStripLists())
        return ReadLeafStripLists(node);
    return true;
}

bool BinaryLevelFile::ReadLeafStripLists(QuadTreeFileNode& node)
{
    std::uint32_t count = 0;
    if (!ReadCount(count, kLeafStripEntryMinSize, "leaf strip entries"))
        return false;
    node.stripLists.resize(count);
    for (std::size_t i = 0; i < node.stripLists.size(); ++i) {
        LeafStripEntry& entry = node.stripLists[i];
        std::uint32_t lists = 0;
        // Here the 32-bit count comes before the 16-bit value, the reverse of a triangle group.
        if (!ReadU32(lists) || !ReadU16(entry.value))
            return Reject("the file ends inside leaf strip entry %zu", i);
        // Checked before the resize, so a damaged count is refused instead of causing a huge
        // allocation.
        if (!Fits(lists, kStripListMinSize)) {
            return Reject("%u strip lists of leaf strip entry %zu cannot fit in the %llu bytes left", lists, i,
                          static_cast<unsigned long long>(BytesLeft()));
        }
        entry.lists.resize(lists);
        for (std::size_t k = 0; k < entry.lists.size(); ++k) {
            if (!ReadStripList(*this, entry.lists[k]))
                return Reject("strip list %zu of leaf strip entry %zu is cut short or longer than the file", k, i);
            const long bad = FindStripIndexOutOfRange(entry.lists[k], VertexCount());
            if (bad >= 0) {
                return Reject("index %ld of strip list %zu of leaf strip entry %zu is vertex %u of the level's %u",
                              bad, k, i, entry.lists[k].indices[static_cast<std::size_t>(bad)], VertexCount());
            }
        }
    }
    return true;
}
