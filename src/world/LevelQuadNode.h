#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "math/Vector3.h"
#include "render/IndexBuffer.h"

class Frustum;
struct QuadTreeFileNode;

// One node of the level's drawing tree, made from a node of the level file's culling tree: its
// box (half-extent radius along x and z around the centre, the two heights above and below the
// centre), four children or, in a leaf, one triangle list per material.
//
// The box's eight corners follow the frustum's corner numbering: corners 0 to 3 lie on the face
// at centre.y + secondHeight, 4 to 7 on the face at centre.y + firstHeight, each four at
// (x - r, z + r), (x - r, z - r), (x + r, z + r), (x + r, z - r).
//
// The index lists are device resources: they are released with the device and made again from
// the level file's leaf that the node was built from, which stays loaded as long as the tree.
class LevelQuadNode {
public:
    LevelQuadNode() = default;
    LevelQuadNode(const LevelQuadNode&) = delete;
    LevelQuadNode& operator=(const LevelQuadNode&) = delete;

    // Copies the file node's box and builds the children the same way (no index lists yet).
    void Build(const QuadTreeFileNode& source);

    // Makes one index list per group that a leaf below holds, up to materialCount: a triangle list
    // of the leaf's group i, empty where that group is empty or drawable is false (a file version
    // whose leaves are not drawn). A leaf holding fewer groups than the level has fewer lists (the
    // missing ones would draw nothing), so the lists never outnumber the leaf groups the file
    // stores. False when a list could not be made; the others are still made.
    bool CreateIndexLists(std::size_t materialCount, bool drawable);
    // Releases every index list below (the lists stay, empty).
    void ReleaseIndexLists();

    // The leaves to draw: starting from this node with its own test result s (0 inside, 2
    // intersecting), every leaf below that is not outside the frustum. Below a node wholly
    // inside, nothing more is tested. Returns the number of leaves appended.
    int CollectVisible(const Frustum& frustum, int s, std::vector<const LevelQuadNode*>& out) const;
    // The frustum's box test of this node (0 inside, 1 outside, 2 intersecting).
    int Test(const Frustum& frustum) const;

    // Every leaf below, in child order.
    void ForEachLeaf(const std::function<void(const LevelQuadNode&)>& f) const;
    std::size_t LeafCount() const;

    const Vector3& Centre() const { return m_centre; }
    float Radius() const { return m_radius; }
    // The radius of the sphere about the centre that holds the whole box (the file's radius is the
    // half-extent, which leaves the box's corners and its height outside).
    float BoundingRadius() const { return m_boundingRadius; }
    bool HasChildren() const { return m_hasChildren; }
    const std::array<Vector3, 8>& Corners() const { return m_corners; }
    const LevelQuadNode* Child(int i) const { return m_children[static_cast<std::size_t>(i)].get(); }
    float FirstHeight() const { return m_firstHeight; }
    float SecondHeight() const { return m_secondHeight; }
    const std::vector<IndexBuffer>& IndexLists() const { return m_indexLists; }

private:
    Vector3 m_centre;
    float m_radius = 0.0f;
    float m_boundingRadius = 0.0f;
    bool m_hasChildren = false;
    std::array<Vector3, 8> m_corners{};
    std::array<std::unique_ptr<LevelQuadNode>, 4> m_children;
    float m_firstHeight = 0.0f;
    float m_secondHeight = 0.0f;
    std::vector<IndexBuffer> m_indexLists;
    const QuadTreeFileNode* m_source = nullptr;
};
