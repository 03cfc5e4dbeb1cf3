/*
 * Turns a mesh block into the geometry of a shadow volume. Vertices at equal positions are first
 * welded, so that faces meeting along a seam are recognised as neighbours. Each face then gets its
 * own three volume vertices carrying its normal, and every edge paired between two faces is
 * bridged by a quad joining their separate copies. Edges left without a partner get two extra
 * vertices with the reversed normal and a side of their own. The GPU buffers are made last, from
 * the finished geometry.
 */
#include "render/BuildShadowMesh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "app/Log.h"
#include "render/Model.h"
#include "render/ModelFile.h"
#include "render/ShadowMesh.h"

namespace {

// Exact float equality as a hashable key: +0 and -0 are equal positions, so they share a key.
struct PositionKey {
    std::uint32_t bits[3];
    bool operator==(const PositionKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};

struct PositionKeyHash {
    std::size_t operator()(const PositionKey& k) const
    {
        std::uint64_t h = 1469598103934665603ull;
        // Folding the words in one after another makes the hash depend on their order, so (1, 2,
        // 3) and (3, 2, 1) are not bound to collide.
        for (std::uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

std::uint32_t KeyBits(float f)
{
    // Not a no-op: -0 compares equal to 0 and is replaced by +0, whose bits differ.
    if (f == 0.0f) f = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

struct OpenEdge {
    std::uint32_t start;  // welded vertices
    std::uint32_t end;
    std::uint32_t face;
    std::uint32_t a;  // corners of the face at start and end
    std::uint32_t b;
    bool open = true;
};

// The open edges that join a pair of welded vertices (either way round), oldest first.
struct EdgeBucket {
    std::vector<std::uint32_t> edges;
    std::size_t head = 0;
};

std::uint64_t EdgeKey(std::uint32_t v, std::uint32_t u)
{
    // The smaller index goes in the upper half, so (5, 2) and (2, 5) both give 2 << 32 | 5 and
    // neighbours that run along an edge in opposite directions find each other.
    return v < u ? (std::uint64_t(v) << 32 | u) : (std::uint64_t(u) << 32 | v);
}

}  // namespace

bool WeldShadowVertices(ShadowMesh& mesh, const MeshBlock& block)
{
    mesh.welded.clear();
    mesh.faces.clear();
    const std::uint32_t vertexCount = block.VertexCount();
    std::vector<std::uint32_t> weldOf(vertexCount);
    std::unordered_map<PositionKey, std::uint32_t, PositionKeyHash> seen;
    seen.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        const Vector3& p = block.vertices[i].position;
        // A NaN position equals nothing, not even itself: it always stands alone.
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
            weldOf[i] = static_cast<std::uint32_t>(mesh.welded.size());
            mesh.welded.push_back(p);
            continue;
        }
        const PositionKey key{{KeyBits(p.x), KeyBits(p.y), KeyBits(p.z)}};
        // The candidate index is the size before the push, which is exactly where a new position
        // will land. A repeated position keeps the index of its first appearance.
        auto [it, added] = seen.try_emplace(key, static_cast<std::uint32_t>(mesh.welded.size()));
        if (added) mesh.welded.push_back(p);
        weldOf[i] = it->second;
    }

    mesh.faces.reserve(block.TriangleCount());
    for (std::size_t g = 0; g < block.groups.size(); ++g) {
        const auto& triangles = block.groups[g].triangles;
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            ShadowFace face;
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t index = triangles[t].index[static_cast<std::size_t>(k)];
                if (index >= vertexCount) {
                    qlog::Printf("<BuildShadowMesh> triangle %zu of group %zu uses vertex %u of %u\n", t, g,
                                 unsigned(index), unsigned(vertexCount));
                    // Faces gathered so far are dropped as well, so a failure never leaves half a
                    // mesh behind.
                    mesh.welded.clear();
                    mesh.faces.clear();
                    return false;
                }
                // Only the first 65536 vertices can be indexed, and none welds past its own place.
                face.index[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(weldOf[index]);
            }
            const Vector3& p0 = mesh.welded[face.index[0]];
            const Vector3& p1 = mesh.welded[face.index[1]];
            const Vector3& p2 = mesh.welded[face.index[2]];
            // The normal is not normalised: its length is twice the triangle's area. A triangle
            // whose corners weld together gets a zero normal but stays in the list, which keeps
            // face numbers in step.
            face.normal = Cross(p2 - p1, p1 - p0);
            mesh.faces.push_back(face);
        }
    }
    return true;
}

bool BuildShadowGeometry(ShadowMesh& mesh, const MeshBlock& block)
{
    mesh.Clear();
    if (!WeldShadowVertices(mesh, block)) return false;

    const std::size_t faceCount = mesh.faces.size();
    // Corner k of face f sits at 3 * f + k, and all the index arithmetic below relies on this
    // layout. Vertices are not shared between faces, since each copy carries its own face's
    // normal.
    mesh.volumeVertices.reserve(faceCount * 3);
    for (const ShadowFace& f : mesh.faces)
        for (std::uint16_t w : f.index) mesh.volumeVertices.push_back({mesh.welded[w], f.normal});

    // Corner pairs of a face's three edges, in the order they are visited.
    static constexpr std::uint32_t kCorners[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    std::vector<OpenEdge> edges;
    std::unordered_map<std::uint64_t, EdgeBucket> buckets;
    buckets.reserve(faceCount * 2);
    std::vector<std::uint32_t> indices;
    // In a closed mesh each of a face's three edges is shared by two faces and costs six indices,
    // which makes nine per face. A cube of 12 triangles has 18 such edges and 108 indices.
    indices.reserve(faceCount * 9);
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        for (const auto& corners : kCorners) {
            const std::uint32_t t = corners[0], i = corners[1];
            const std::uint32_t v = mesh.faces[f].index[t], u = mesh.faces[f].index[i];
            EdgeBucket& bucket = buckets[EdgeKey(v, u)];
            // Moving head on uses up the matched edge, so an edge joins at most two faces. If
            // three faces meet at one edge, the first two are paired and the third stays open; a
            // fourth would pair with the third.
            if (bucket.head < bucket.edges.size()) {
                OpenEdge& match = edges[bucket.edges[bucket.head++]];
                match.open = false;
                const std::uint32_t g = match.face;
                // For neighbours with consistent winding, the second face runs along the edge the
                // other way, so its corner i lies on the first face's corner a, and t on b. The
                // two triangles therefore span a quad of no width until the copies are moved
                // apart.
                indices.insert(indices.end(), {3 * g + match.a, 3 * g + match.b, 3 * f + i, 3 * g + match.b,
                                               3 * f + t, 3 * f + i});
            } else {
                // Buckets hold positions in the edge list rather than pointers, because the list
                // may reallocate as it grows. The number is taken before the push, so it names the
                // new edge.
                bucket.edges.push_back(static_cast<std::uint32_t>(edges.size()));
                edges.push_back({v, u, f, t, i});
            }
        }
    }

    for (const OpenEdge& e : edges) {
        if (!e.open) continue;
        ++mesh.openEdgeCount;
        const Vector3 reversed = -mesh.faces[e.face].normal;
        // The two new vertices follow all the face corners, so the 3 * f + k numbering stays
        // valid. A lone triangle ends up with 3 + 3 * 2 = 9 vertices and 18 indices.
        const auto first = static_cast<std::uint32_t>(mesh.volumeVertices.size());
        mesh.volumeVertices.push_back({mesh.welded[e.start], reversed});
        mesh.volumeVertices.push_back({mesh.welded[e.end], reversed});
        // The side between the face's copy of the edge and the two new vertices, wound as the
        // quads of shared edges are: the face's copy in its corner order, then the other copy.
        const std::uint32_t a = 3 * e.face + e.a, b = 3 * e.face + e.b;
        indices.insert(indices.end(), {a, b, first, b, first + 1, first});
    }

    // Checked before the indices are handed to the mesh. Going over the limit counts as success:
    // the volume stays empty, while the welded vertices and faces are kept.
    if (mesh.volumeVertices.size() > kMaxShadowVolumeVertices) {
        qlog::Printf("<BuildShadowMesh> the shadow volume needs %zu vertices, more than %zu: no shadow is cast\n",
                     mesh.volumeVertices.size(), kMaxShadowVolumeVertices);
        mesh.volumeVertices.clear();
        mesh.openEdgeCount = 0;
        return true;
    }
    mesh.volumeIndices.assign(indices.begin(), indices.end());
    return true;
}

bool BuildShadowMesh(ShadowMesh& mesh, const Model& model)
{
    // A false result can mean either a bad vertex index or a failure to create the buffers. An
    // oversized volume does not stop here but goes on to CreateBuffers with no vertices.
    if (!BuildShadowGeometry(mesh, model.File().MainMesh())) return false;
    return mesh.CreateBuffers();
}
