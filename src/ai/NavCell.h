#pragma once

#include "math/Serializable.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

// One cell of the navigation mesh: a drivable polygon (a triangle of the level, as the builder
// makes them), the cells a car may move to from it, and the plane it lies in.
class NavCell : public Serializable {
public:
    // Vertex indices, neighbours, normal, centre. The hand-drawn links are not written.
    void Write(ByteStreamWriter& writer) override;
    // As NavVertex::Read: counts beyond the bytes left fail the reader, the cell changes only
    // when it was read whole, and the links are left as they were.
    void Read(ByteStreamReader& reader) override;

    // The fewest bytes a cell takes in the stream: two empty lists, the normal and the centre.
    static constexpr std::uint32_t MinStreamBytes = 4 + 4 + 12 + 12;

    // Into the mesh's vertices, in polygon order.
    std::vector<std::uint16_t> vertices;
    // Cells sharing an edge with this one and the hand-drawn links: routes move only along these.
    std::vector<std::uint16_t> neighbours;
    // The hand-drawn links alone (filled by the editor's export; empty in a loaded mesh).
    std::vector<std::uint16_t> links;
    Vector3 normal;
    // The mean of the corners: routing measures between centres and the AI steers at them.
    Vector3 centre;
};
