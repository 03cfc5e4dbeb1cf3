#pragma once

// The triangles of a level as they are generated: one vertex array (16-bit indices, so at most
// 65536 vertices) and one triangle group per material. Every triangle is wound so that its face
// normal, (b - a) x (c - a), points to the same side as its vertices' normals: out of the surface.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Vector3.h"
#include "render/FileRecords.h"

class LevelMesh {
public:
    explicit LevelMesh(std::size_t materialCount);

    // A new vertex; v is stored as given (the drawing flips it). Past the 16-bit limit the mesh
    // is marked overfull and index 0 comes back.
    std::uint16_t Vertex(const Vector3& position, const Vector3& normal, float u, float v,
                         std::uint32_t colour = 0xFFFFFFFFu);

    // A triangle of that material, wound to face along its vertices' normals. Triangles without
    // area are left out.
    void Triangle(std::size_t material, std::uint16_t a, std::uint16_t b, std::uint16_t c);
    // Two triangles over the corners a, b, c, d in order around the quad.
    void Quad(std::size_t material, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);

    // A flat face: four corners in order around it, all with the given normal.
    void FlatQuad(std::size_t material, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                  const Vector3& normal, float uScale, float vScale, std::uint32_t colour = 0xFFFFFFFFu);

    bool Overfull() const { return m_overfull; }
    const Vector3& Position(std::uint16_t index) const { return m_vertices[index].position; }

    RecordArray<FileVertex>& Vertices() { return m_vertices; }
    std::vector<TriangleGroup>& Groups() { return m_groups; }

private:
    RecordArray<FileVertex> m_vertices;
    std::vector<TriangleGroup> m_groups;
    bool m_overfull = false;
};
