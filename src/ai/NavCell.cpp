/*
 * Writes a navigation cell to a byte stream and reads it back, field by field in the same order.
 */
#include "ai/NavCell.h"

#include "ai/NavVertex.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"

void NavCell::Write(ByteStreamWriter& writer)
{
    WriteIndexList(writer, vertices);
    WriteIndexList(writer, neighbours);
    WriteVector3(writer, normal);
    WriteVector3(writer, centre);
}

void NavCell::Read(ByteStreamReader& reader)
{
    // Read into locals, since a failure at any of the four steps returns before the assignments
    // below.
    std::vector<std::uint16_t> readVertices;
    std::vector<std::uint16_t> readNeighbours;
    Vector3 readNormal;
    Vector3 readCentre;
    if (!ReadIndexList(reader, readVertices) || !ReadIndexList(reader, readNeighbours) ||
        !ReadVector3(reader, readNormal) || !ReadVector3(reader, readCentre))
        return;
    vertices = std::move(readVertices);
    neighbours = std::move(readNeighbours);
    normal = readNormal;
    centre = readCentre;
}
