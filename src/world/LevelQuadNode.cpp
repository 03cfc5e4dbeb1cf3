/*
 * Builds the culling tree from the file's nodes, gives its leaves their index lists and gathers
 * the leaves that a frustum can see. Build must come first, since it sets the boxes, the children
 * and the source pointer that CreateIndexLists reads. Lists can then be released and remade
 * without touching the tree's shape. Each walk descends through the children and does its work at
 * the leaves, skipping empty child slots.
 */
#include "world/LevelQuadNode.h"

#include <algorithm>

#include "render/Frustum.h"
#include "world/BinaryLevelFile.h"

void LevelQuadNode::Build(const QuadTreeFileNode& source)
{
    m_source = &source;
    m_centre = source.centre;
    m_radius = source.radius;
    m_hasChildren = source.HasChildren();
    m_firstHeight = source.firstHeight;
    m_secondHeight = source.secondHeight;

    const Vector3& c = m_centre;
    const float r = m_radius;
    // With centre (0, 5, 0), radius 10, first height -5 and second height 3, the faces lie at y 8
    // and y 0. Corner 0 is (-10, 8, 10), corner 7 is (10, 0, -10), and the bounding radius is 15,
    // from the lower face.
    const float ys[2] = {c.y + m_secondHeight, c.y + m_firstHeight};
    const float xz[4][2] = {{c.x - r, c.z + r}, {c.x - r, c.z - r}, {c.x + r, c.z + r}, {c.x + r, c.z - r}};
    m_boundingRadius = 0.0f;
    for (int face = 0; face < 2; ++face) {
        for (int k = 0; k < 4; ++k) {
            Vector3& corner = m_corners[static_cast<std::size_t>(face * 4 + k)];
            corner = {xz[k][0], ys[face], xz[k][1]};
            m_boundingRadius = std::max(m_boundingRadius, Length(corner - c));
        }
    }

    m_indexLists.clear();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        // Resetting first means that building a node again leaves no child of the earlier tree
        // behind.
        m_children[i].reset();
        if (m_hasChildren && source.children[i]) {
            m_children[i] = std::make_unique<LevelQuadNode>();
            m_children[i]->Build(*source.children[i]);
        }
    }
}

bool LevelQuadNode::CreateIndexLists(std::size_t materialCount, bool drawable)
{
    bool ok = true;
    if (m_hasChildren) {
        for (auto& child : m_children) {
            // A failure is remembered but does not stop the loop, so the other children still get
            // their lists.
            if (child && !child->CreateIndexLists(materialCount, drawable)) ok = false;
        }
        return ok;
    }
    // As many lists as the leaf holds groups (never more than there are materials): a leaf that
    // names few groups costs little, however many groups the whole level has.
    const std::size_t lists = m_source ? std::min(materialCount, m_source->groups.size()) : 0;
    // Cleared before resizing because resize alone would keep old lists, and a group skipped below
    // would go on drawing its old triangles.
    m_indexLists.clear();
    m_indexLists.resize(lists);
    if (!drawable) return true;
    for (std::size_t i = 0; i < lists; ++i) {
        const TriangleGroup* group = m_source->Group(i);
        if (group && group->TriangleCount() > 0 && !m_indexLists[i].CreateFromTriangles(*group)) ok = false;
    }
    return ok;
}

void LevelQuadNode::ReleaseIndexLists()
{
    for (auto& child : m_children) {
        if (child) child->ReleaseIndexLists();
    }
    // Only the contents are replaced; the number of lists stays as it was.
    for (auto& list : m_indexLists) list = IndexBuffer();
}

int LevelQuadNode::Test(const Frustum& frustum) const
{
    return frustum.TestBox(m_centre, m_boundingRadius, m_corners);
}

int LevelQuadNode::CollectVisible(const Frustum& frustum, int s, std::vector<const LevelQuadNode*>& out) const
{
    if (!m_hasChildren) {
        // A leaf is appended untested, so the caller must have ruled out Outside. Leaves are added
        // to whatever out already holds.
        out.push_back(this);
        return 1;
    }
    int drawn = 0;
    for (const auto& child : m_children) {
        if (!child) continue;
        if (s == Frustum::Inside) {
            drawn += child->CollectVisible(frustum, Frustum::Inside, out);
            continue;
        }
        const int result = child->Test(frustum);
        if (result != Frustum::Outside) drawn += child->CollectVisible(frustum, result, out);
    }
    return drawn;
}

void LevelQuadNode::ForEachLeaf(const std::function<void(const LevelQuadNode&)>& f) const
{
    // A node without children is its own single leaf, so LeafCount gives 1 for it.
    if (!m_hasChildren) {
        f(*this);
        return;
    }
    for (const auto& child : m_children) {
        if (child) child->ForEachLeaf(f);
    }
}

std::size_t LevelQuadNode::LeafCount() const
{
    std::size_t count = 0;
    ForEachLeaf([&count](const LevelQuadNode&) { ++count; });
    return count;
}
