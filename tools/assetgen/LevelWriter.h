#pragma once

// Writes level files in the layout the game's level reader takes, from the same records: the
// vertices, the top-level triangle groups (every triangle, group i with material i), the
// materials, the sun and ambient light, the crate spawn points, the placed objects and the
// culling tree. It also builds that tree from the triangles: a four-way split of the ground plane
// whose leaves each hold their share of every group.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/FileRecords.h"
#include "world/BinaryLevelFile.h"

struct LevelDescription {
    // 1.1 writes a strip-list block into every leaf; 1.0 writes none.
    bool withStripLists = true;
    RecordArray<FileVertex> vertices;
    std::vector<TriangleGroup> groups;
    RecordArray<MaterialRecord> materials;
    bool hasSun = false;
    SunRecord sun;
    LevelColour ambient;
    RecordArray<SpawnPointRecord> spawnPoints;
    RecordArray<LevelEntityRecord> objects;
    // Null writes a level without a culling tree.
    std::unique_ptr<QuadTreeFileNode> tree;
};

struct QuadTreeLimits {
    // A node holding more triangles than this is split, unless it is already this deep or
    // this small (half-extent, world units).
    std::size_t maxTrianglesPerLeaf = 2048;
    int maxDepth = 6;
    float minHalfExtent = 16.0f;
};

class LevelWriter {
public:
    // The file's bytes. The triangle indices must lie inside the vertices and the tree's leaves
    // must hold at most as many groups as the level (BuildTree makes them so).
    static std::vector<std::uint8_t> Serialize(const LevelDescription& level);

    // Serialises and writes the file (through the path resolver, folders made as needed).
    // False, with a message on standard error, when it cannot be written.
    static bool Write(const std::string& path, const LevelDescription& level);

    // A culling tree over the groups' triangles: each triangle goes to the leaf under its centre,
    // so the leaves together hold every triangle exactly once, in group order. Every node's box
    // encloses all the triangles below it; its radius is the half-diagonal of that box, so the
    // radius serves both as the half-extent of the box and as its bounding sphere.
    static std::unique_ptr<QuadTreeFileNode> BuildTree(const RecordArray<FileVertex>& vertices,
                                                       const std::vector<TriangleGroup>& groups,
                                                       const QuadTreeLimits& limits = {});
};
