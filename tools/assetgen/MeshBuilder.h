#pragma once

// Builds model meshes from solids: boxes and other six-sided solids, cylinders and cones,
// spheres and ellipsoids. Flat faces get their own vertices with the face normal; curved
// surfaces share smooth normals. Every solid is closed and welds by position (corners shared by
// two faces are bit-identical), so shadow volumes built from it have no open edges.
//
// Winding: seen from outside, triangles run clockwise in the game's left-handed world (the
// front face of the renderer), that is (p1 - p0) x (p2 - p1) points out of the solid.
// Texture v is stored so that 1 is the top row of the image.
#include <array>
#include <cstdint>
#include <functional>

#include "ModelWriter.h"
#include "math/Vector3.h"

namespace assetgen {

// Where a solid sits: an origin and three axes (right, up, forward) in model space.
struct Frame {
    Vector3 origin;
    Vector3 x{1.0f, 0.0f, 0.0f};
    Vector3 y{0.0f, 1.0f, 0.0f};
    Vector3 z{0.0f, 0.0f, 1.0f};

    static Frame At(const Vector3& origin);
    // Forward and up need not be unit or exactly perpendicular; right = up x forward.
    static Frame Facing(const Vector3& origin, const Vector3& forward, const Vector3& up);

    Vector3 Point(const Vector3& local) const { return origin + x * local.x + y * local.y + z * local.z; }
    Vector3 Direction(const Vector3& local) const { return x * local.x + y * local.y + z * local.z; }
};

enum class UvMode {
    PerFace,  // every flat face maps the current rectangle of the texture once
    World,    // texture coordinates follow the surface, repeating every 1 / scale units
};

class MeshBuilder {
public:
    explicit MeshBuilder(MeshData& mesh) : m_mesh(mesh) {}

    // The group (material) that the next solids go into.
    void SetGroup(int group);
    void SetColour(std::uint32_t argb) { m_colour = argb; }
    void SetUv(UvMode mode, float scale = 1.0f);
    // The part of the texture a face maps in PerFace mode (u0, v0 bottom left; v up).
    void SetUvRect(float u0, float v0, float u1, float v1);

    void Box(const Frame& frame, const Vector3& size);
    // A box whose top face is topWidth by topDepth, moved by topShift along z: tapered hoods,
    // cabins and, with a top depth of 0, wedges.
    void TaperedBox(const Frame& frame, const Vector3& size, float topWidth, float topDepth, float topShift);
    // Any six-sided solid; corner k is at +x when bit 1 is set, +y for bit 2, +z for bit 4.
    // Faces that collapse to an edge are left out.
    void Hexahedron(const std::array<Vector3, 8>& corners);

    // Along the frame's z from -length / 2 (radius r0) to +length / 2 (radius r1); a radius of 0
    // makes a cone point there. uRepeat is how often the texture goes round.
    void Cylinder(const Frame& frame, float r0, float r1, float length, int segments, bool caps = true,
                  float uRepeat = 1.0f);
    // Cylinder whose side takes the current group and whose caps take capGroup, mapped as discs.
    void CylinderWithCaps(const Frame& frame, float r0, float r1, float length, int segments, int capGroup,
                          float uRepeat = 1.0f);

    void Sphere(const Frame& frame, const Vector3& radii, int rings, int segments);

    // Moves every vertex from index first on away from centre by the factor 1 + offset(position).
    // Vertices that share a position move alike, so the solids stay closed.
    void Displace(std::size_t first, const Vector3& centre, const std::function<float(const Vector3&)>& offset);

    std::size_t VertexCount() const { return m_mesh.vertices.size(); }

private:
    std::uint16_t AddVertex(const Vector3& p, const Vector3& n, float u, float v);
    // Adds the triangle wound so that it faces along outward; degenerate ones are dropped.
    void AddTriangle(std::uint16_t a, std::uint16_t b, std::uint16_t c, const Vector3& outward);
    void FlatPolygon(const Vector3* corners, int count, const Vector3& outward);
    void CylinderSide(const Frame& frame, float r0, float r1, float length, int segments, float uRepeat);
    void Cap(const Frame& frame, float r, float z, int segments, bool facingPlusZ);

    MeshData& m_mesh;
    int m_group = 0;
    std::uint32_t m_colour = 0xFFFFFFFFu;
    UvMode m_uvMode = UvMode::World;
    float m_uvScale = 1.0f;
    float m_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace assetgen
