/*
 * Gathers vertices into one shared array and files triangles under their material, turning each to
 * agree with its vertices' normals. Vertex comes first, because Triangle uses the indices it
 * returns without a range check. Once a vertex is refused the overfull flag stays set and later
 * triangles are dropped.
 */
#include "LevelMesh.h"

#include <cmath>
#include <utility>

LevelMesh::LevelMesh(std::size_t materialCount) : m_groups(materialCount)
{
    for (TriangleGroup& g : m_groups)
        g.value = 0;
}

std::uint16_t LevelMesh::Vertex(const Vector3& position, const Vector3& normal, float u, float v,
                                std::uint32_t colour)
{
    // The check comes before the push: with 65535 vertices stored, one more gets index 65535, and
    // the next is refused.
    if (m_vertices.size() > 0xFFFF) {
        m_overfull = true;
        return 0;
    }
    FileVertex fv;
    fv.position = position;
    fv.normal = Normalize(normal);
    fv.colour = colour;
    fv.u = u;
    fv.v = v;
    m_vertices.push_back(fv);
    return static_cast<std::uint16_t>(m_vertices.size() - 1);
}

void LevelMesh::Triangle(std::size_t material, std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    // A refused vertex returned index 0, so going on would tie triangles to an unrelated corner.
    if (m_overfull || material >= m_groups.size())
        return;
    const FileVertex& va = m_vertices[a];
    const FileVertex& vb = m_vertices[b];
    const FileVertex& vc = m_vertices[c];
    const Vector3 face = Cross(vb.position - va.position, vc.position - va.position);
    // The cross product is twice the area long, so this drops areas below about 0.000005.
    if (face.LengthSquared() < 1e-10f)
        return;
    const Vector3 outward = va.normal + vb.normal + vc.normal;
    // Swapping two corners reverses the face normal; a dot product of zero keeps the given order.
    if (Dot(face, outward) < 0.0f)
        std::swap(b, c);
    FileTriangle t;
    t.index = {a, b, c};
    m_groups[material].triangles.push_back(t);
}

void LevelMesh::Quad(std::size_t material, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
{
    Triangle(material, a, b, c);
    Triangle(material, a, c, d);
}

void LevelMesh::FlatQuad(std::size_t material, const Vector3& a, const Vector3& b, const Vector3& c,
                         const Vector3& d, const Vector3& normal, float uScale, float vScale, std::uint32_t colour)
{
    // u runs along a-b, v along a-d, in world units over the scales.
    const float ab = (b - a).Length();
    const float ad = (d - a).Length();
    const std::uint16_t ia = Vertex(a, normal, 0.0f, 0.0f, colour);
    const std::uint16_t ib = Vertex(b, normal, ab / uScale, 0.0f, colour);
    const std::uint16_t ic = Vertex(c, normal, ab / uScale, ad / vScale, colour);
    const std::uint16_t id = Vertex(d, normal, 0.0f, ad / vScale, colour);
    Quad(material, ia, ib, ic, id);
}
