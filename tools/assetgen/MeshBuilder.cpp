/*
 * Turns simple solids into vertices and indexed triangles appended to one shared mesh. Boxes pass
 * through TaperedBox and Hexahedron to FlatPolygon, which gives each face its own vertices;
 * cylinders, caps and spheres lay out their own grids. Both routes end in AddVertex and
 * AddTriangle, the latter settling the winding from an outward hint, so callers need not order
 * corners by hand. Group, colour and texture mapping are builder state read while a solid is
 * added, so they must be set before it.
 */
#include "MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace assetgen {
namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kPi = 3.14159265358979f;

}  // namespace

Frame Frame::At(const Vector3& origin)
{
    Frame f;
    f.origin = origin;
    return f;
}

// Up only picks the roll about forward: x is made perpendicular to both, then y is rebuilt from z
// and x, so a tilted up still gives square axes. Up must not be parallel to forward, since their
// cross product would then have no direction.
Frame Frame::Facing(const Vector3& origin, const Vector3& forward, const Vector3& up)
{
    Frame f;
    f.origin = origin;
    f.z = Normalize(forward);
    f.x = Normalize(Cross(up, f.z));
    f.y = Cross(f.z, f.x);
    return f;
}

void MeshBuilder::SetGroup(int group)
{
    m_group = group;
    // The group list only grows, so triangles already stored in other groups are kept. Skipped
    // numbers become empty groups.
    if (static_cast<int>(m_mesh.groups.size()) <= group)
        m_mesh.groups.resize(static_cast<std::size_t>(group) + 1);
}

void MeshBuilder::SetUv(UvMode mode, float scale)
{
    m_uvMode = mode;
    m_uvScale = scale;
    // The rectangle goes back to the whole texture here, so SetUvRect has to come after SetUv to
    // have an effect.
    m_rect[0] = 0.0f;
    m_rect[1] = 0.0f;
    m_rect[2] = 1.0f;
    m_rect[3] = 1.0f;
}

void MeshBuilder::SetUvRect(float u0, float v0, float u1, float v1)
{
    m_uvMode = UvMode::PerFace;
    m_rect[0] = u0;
    m_rect[1] = v0;
    m_rect[2] = u1;
    m_rect[3] = v1;
}

std::uint16_t MeshBuilder::AddVertex(const Vector3& p, const Vector3& n, float u, float v)
{
    // Indices are 16 bits wide, so the last vertex that can be addressed is 65535; one more would
    // wrap round to 0.
    if (m_mesh.vertices.size() >= 65536) {
        std::fprintf(stderr, "assetgen: a mesh grew beyond 65536 vertices\n");
        std::abort();
    }
    if (m_mesh.groups.empty())
        m_mesh.groups.resize(1);
    MeshVertex vertex;
    vertex.position = p;
    vertex.normal = n;
    vertex.colour = m_colour;
    vertex.u = u;
    vertex.v = v;
    m_mesh.vertices.push_back(vertex);
    return static_cast<std::uint16_t>(m_mesh.vertices.size() - 1);
}

void MeshBuilder::AddTriangle(std::uint16_t a, std::uint16_t b, std::uint16_t c, const Vector3& outward)
{
    const Vector3& pa = m_mesh.vertices[a].position;
    const Vector3& pb = m_mesh.vertices[b].position;
    const Vector3& pc = m_mesh.vertices[c].position;
    // The length of this cross product is twice the triangle's area, so the test below drops
    // slivers and triangles with coinciding corners. Their vertices stay in the mesh.
    const Vector3 n = Cross(pb - pa, pc - pb);
    if (LengthSquared(n) < 1e-14f)
        return;
    if (static_cast<int>(m_mesh.groups.size()) <= m_group)
        m_mesh.groups.resize(static_cast<std::size_t>(m_group) + 1);
    auto& group = m_mesh.groups[static_cast<std::size_t>(m_group)];
    // Swapping the last two corners reverses the winding, so the stored triangle faces along
    // outward whichever way the caller listed it.
    if (Dot(n, outward) >= 0.0f)
        group.push_back({a, b, c});
    else
        group.push_back({a, c, b});
}

// Takes at most 8 corners, the size of the local arrays, listed in order round the edge of a
// convex face.
void MeshBuilder::FlatPolygon(const Vector3* corners, int count, const Vector3& outward)
{
    // Drop corners that coincide with their neighbour (faces of collapsed solids).
    Vector3 p[8];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (n > 0 && corners[i] == p[n - 1])
            continue;
        p[n++] = corners[i];
    }
    // The loop above compares neighbours only, so the last corner may still equal the first. For a
    // wedge's collapsed top with corners A, B, B, A, the loop leaves A, B, A and this leaves A, B,
    // which is then rejected as having fewer than three.
    while (n > 1 && p[n - 1] == p[0])
        --n;
    if (n < 3)
        return;

    // Newell's normal, turned to face outward.
    Vector3 normal;
    // Summing over all edges uses the whole outline, so no single short edge or row of collinear
    // corners decides the normal. Its sign depends on the corner order, hence the flip below.
    for (int i = 0; i < n; ++i) {
        const Vector3& a = p[i];
        const Vector3& b = p[(i + 1) % n];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    if (LengthSquared(normal) < 1e-14f)
        return;
    normal.Normalize();
    if (Dot(normal, outward) < 0.0f)
        normal = -normal;

    // The face's own axes: up is the world's up (forward for faces lying flat), right is what a
    // viewer in front of the face has on the right.
    Vector3 up = std::fabs(normal.y) < 0.9f ? UnitY : UnitZ;
    // Removes the part of up that lies along the normal. The 0.9 threshold keeps the chosen axis
    // well away from the normal, so what remains is long enough to normalise.
    up = Normalize(up - normal * Dot(normal, up));
    const Vector3 right = Cross(normal, up);

    float s[8], t[8];
    float sMin = 1e30f, sMax = -1e30f, tMin = 1e30f, tMax = -1e30f;
    for (int i = 0; i < n; ++i) {
        s[i] = Dot(p[i], right);
        t[i] = Dot(p[i], up);
        sMin = std::min(sMin, s[i]);
        sMax = std::max(sMax, s[i]);
        tMin = std::min(tMin, t[i]);
        tMax = std::max(tMax, t[i]);
    }
    std::uint16_t index[8];
    for (int i = 0; i < n; ++i) {
        float u, v;
        if (m_uvMode == UvMode::PerFace) {
            // The face's extent along each axis is stretched to 0..1 and then placed in the
            // rectangle: halfway across a rectangle from 0.25 to 0.75 gives 0.5. The test avoids
            // dividing by a zero extent.
            const float fs = sMax > sMin ? (s[i] - sMin) / (sMax - sMin) : 0.0f;
            const float ft = tMax > tMin ? (t[i] - tMin) / (tMax - tMin) : 0.0f;
            u = m_rect[0] + fs * (m_rect[2] - m_rect[0]);
            v = m_rect[1] + ft * (m_rect[3] - m_rect[1]);
        } else {
            u = s[i] * m_uvScale;
            v = t[i] * m_uvScale;
        }
        index[i] = AddVertex(p[i], normal, u, v);
    }
    // A fan from the first corner: a quad becomes 0, 1, 2 and 0, 2, 3.
    for (int i = 1; i + 1 < n; ++i)
        AddTriangle(index[0], index[i], index[i + 1], normal);
}

void MeshBuilder::Hexahedron(const std::array<Vector3, 8>& c)
{
    // Each row walks round the edge of a face, neighbours differing in one bit of the corner
    // number; the order 0, 1, 2, 3 would cross over itself. The rows are -x, +x, -y, +y, -z, +z.
    static const int kFaces[6][4] = {
        {0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6},
    };
    Vector3 centre;
    for (const Vector3& p : c)
        centre += p;
    centre /= 8.0f;
    for (const auto& face : kFaces) {
        const Vector3 corners[4] = {c[face[0]], c[face[1]], c[face[2]], c[face[3]]};
        const Vector3 mid = (corners[0] + corners[1] + corners[2] + corners[3]) / 4.0f;
        // The direction from the solid's middle to the face's middle serves as outward, which
        // holds for convex solids.
        FlatPolygon(corners, 4, mid - centre);
    }
}

void MeshBuilder::TaperedBox(const Frame& f, const Vector3& size, float topWidth, float topDepth, float topShift)
{
    std::array<Vector3, 8> c;
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the sides: k = 5 is +x, bottom, +z.
        const bool px = k & 1, py = k & 2, pz = k & 4;
        const float hx = (py ? topWidth : size.x) * 0.5f;
        const float hz = (py ? topDepth : size.z) * 0.5f;
        const float shift = py ? topShift : 0.0f;
        c[k] = f.Point({px ? hx : -hx, py ? size.y * 0.5f : -size.y * 0.5f, shift + (pz ? hz : -hz)});
    }
    Hexahedron(c);
}

void MeshBuilder::Box(const Frame& frame, const Vector3& size)
{
    TaperedBox(frame, size, size.x, size.z, 0.0f);
}

void MeshBuilder::CylinderSide(const Frame& f, float r0, float r1, float length, int segments, float uRepeat)
{
    // The side's normal leans towards the narrower end by this amount: radii 1 and 0 over length 2
    // give 0.5. Length must not be 0.
    const float slope = (r0 - r1) / length;
    const std::size_t base = m_mesh.vertices.size();
    // One column more than there are segments, because the seam needs two texture coordinates at
    // one place. The modulo gives the last column the angle 0 exactly, so both seam columns have
    // identical positions.
    for (int i = 0; i <= segments; ++i) {
        const float a = kTwoPi * static_cast<float>(i % segments) / static_cast<float>(segments);
        const float ca = std::cos(a), sa = std::sin(a);
        const Vector3 n = f.Direction(Normalize(Vector3{ca, sa, slope}));
        const float u = m_rect[0] + (m_rect[2] - m_rect[0]) * uRepeat * static_cast<float>(i) / segments;
        for (int end = 0; end < 2; ++end) {
            const float r = end ? r1 : r0;
            const float z = end ? length * 0.5f : -length * 0.5f;
            float v;
            if (m_uvMode == UvMode::World)
                v = z * m_uvScale;
            else
                v = end ? m_rect[3] : m_rect[1];
            // A point of a cone keeps exactly one position, so it welds.
            const Vector3 local = r == 0.0f ? Vector3{0.0f, 0.0f, z} : Vector3{r * ca, r * sa, z};
            AddVertex(f.Point(local), n, u, v);
        }
    }
    for (int i = 0; i < segments; ++i) {
        // Each column holds two vertices, the r0 end first, so the next column starts two further
        // on.
        const auto a0 = static_cast<std::uint16_t>(base + 2 * i);
        const auto a1 = static_cast<std::uint16_t>(a0 + 1);
        const auto b0 = static_cast<std::uint16_t>(a0 + 2);
        const auto b1 = static_cast<std::uint16_t>(a0 + 3);
        const float mid = kTwoPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
        const Vector3 outward = f.Direction({std::cos(mid), std::sin(mid), slope});
        // At a cone point one of these two triangles has coinciding corners, and AddTriangle drops
        // it.
        AddTriangle(a0, b0, b1, outward);
        AddTriangle(a0, b1, a1, outward);
    }
}

void MeshBuilder::Cap(const Frame& f, float r, float z, int segments, bool facingPlusZ)
{
    // A cone point needs no cap.
    if (r <= 0.0f)
        return;
    const Vector3 n = facingPlusZ ? f.z : -f.z;
    const float du = (m_rect[2] - m_rect[0]) * 0.5f, dv = (m_rect[3] - m_rect[1]) * 0.5f;
    const float cu = m_rect[0] + du, cv = m_rect[1] + dv;
    // Mirror the far cap so that a disc texture reads the same from both sides.
    const float mirror = facingPlusZ ? -1.0f : 1.0f;
    const std::uint16_t centre = AddVertex(f.Point({0.0f, 0.0f, z}), n, cu, cv);
    const std::size_t ring = m_mesh.vertices.size();
    for (int i = 0; i < segments; ++i) {
        // Angle and position are computed just as in CylinderSide, so the rim matches the side's
        // end bit for bit. Changing one without the other would open the seam.
        const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
        const float ca = std::cos(a), sa = std::sin(a);
        AddVertex(f.Point({r * ca, r * sa, z}), n, cu + mirror * du * ca, cv + dv * sa);
    }
    for (int i = 0; i < segments; ++i) {
        const auto a = static_cast<std::uint16_t>(ring + i);
        // The ring has no duplicate seam vertex, since disc mapping is continuous round it; the
        // modulo joins the last segment to the first.
        const auto b = static_cast<std::uint16_t>(ring + (i + 1) % segments);
        AddTriangle(centre, a, b, n);
    }
}

void MeshBuilder::Cylinder(const Frame& f, float r0, float r1, float length, int segments, bool caps, float uRepeat)
{
    CylinderSide(f, r0, r1, length, segments, uRepeat);
    if (caps) {
        Cap(f, r0, -length * 0.5f, segments, false);
        Cap(f, r1, length * 0.5f, segments, true);
    }
}

void MeshBuilder::CylinderWithCaps(const Frame& f, float r0, float r1, float length, int segments, int capGroup,
                                   float uRepeat)
{
    // The side is built with the caller's settings first; the caps then change group and mapping,
    // so these are saved to be put back for the next solid.
    const int sideGroup = m_group;
    const UvMode mode = m_uvMode;
    const float scale = m_uvScale;
    CylinderSide(f, r0, r1, length, segments, uRepeat);
    SetGroup(capGroup);
    SetUv(UvMode::PerFace);
    Cap(f, r0, -length * 0.5f, segments, false);
    Cap(f, r1, length * 0.5f, segments, true);
    SetGroup(sideGroup);
    SetUv(mode, scale);
}

void MeshBuilder::Sphere(const Frame& f, const Vector3& radii, int rings, int segments)
{
    const std::size_t base = m_mesh.vertices.size();
    const int stride = segments + 1;
    for (int j = 0; j <= rings; ++j) {
        const float phi = -kPi * 0.5f + kPi * static_cast<float>(j) / static_cast<float>(rings);
        const bool pole = j == 0 || j == rings;
        // Cosine of a rounded half pi is not exactly 0, which would spread the pole into a tiny
        // ring. Forcing 0 and 1 puts all of a pole's vertices on one point.
        const float cp = pole ? 0.0f : std::cos(phi);
        const float sp = j == 0 ? -1.0f : (j == rings ? 1.0f : std::sin(phi));
        for (int i = 0; i <= segments; ++i) {
            const float a = kTwoPi * static_cast<float>(i % segments) / static_cast<float>(segments);
            const Vector3 d{cp * std::cos(a), sp, cp * std::sin(a)};
            const Vector3 local{d.x * radii.x, d.y * radii.y, d.z * radii.z};
            // Dividing by the radii gives an ellipsoid's true normal, tilted towards its shorter
            // axes; the radii must not be 0.
            const Vector3 n = f.Direction(Normalize(Vector3{d.x / radii.x, d.y / radii.y, d.z / radii.z}));
            // Pole vertices sit in the middle of their segment's texture column.
            const float fu = pole ? (static_cast<float>(i) + 0.5f) / segments : static_cast<float>(i) / segments;
            const float u = m_rect[0] + (m_rect[2] - m_rect[0]) * fu;
            const float v = m_rect[1] + (m_rect[3] - m_rect[1]) * static_cast<float>(j) / rings;
            AddVertex(f.Point(local), n, u, v);
        }
    }
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < segments; ++i) {
            const auto a = static_cast<std::uint16_t>(base + j * stride + i);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto c = static_cast<std::uint16_t>(a + stride + 1);
            const auto d = static_cast<std::uint16_t>(a + stride);
            // Twice the vector from the centre to the middle of the quad's diagonal; only its
            // direction matters.
            const Vector3 outward = m_mesh.vertices[a].position + m_mesh.vertices[c].position - f.origin * 2.0f;
            // In the bottom row a and b coincide, in the top row c and d, so each pole quad keeps
            // one triangle.
            AddTriangle(a, b, c, outward);
            AddTriangle(a, c, d, outward);
        }
    }
}

void MeshBuilder::Displace(std::size_t first, const Vector3& centre, const std::function<float(const Vector3&)>& offset)
{
    for (std::size_t i = first; i < m_mesh.vertices.size(); ++i) {
        Vector3& p = m_mesh.vertices[i].position;
        // The offset is taken from the position before the move: 0.25 carries a point 2 units from
        // centre out to 2.5. Normals and texture coordinates stay as built.
        p = centre + (p - centre) * (1.0f + offset(p));
    }
}

}  // namespace assetgen
