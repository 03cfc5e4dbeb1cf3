/*
 * Looks up steps in the navigation mesh's route table and moves the mesh to and from files. Saving
 * runs Write and hands the framed bytes to meshfile; loading goes the other way, through
 * ReadStream to Read. Read fills a separate mesh and checks the indices last, when every table is
 * there, so a loaded mesh can be followed by index without further tests. Code that edits the
 * tables directly has to keep the indices in range itself.
 */
#include "ai/NavMesh.h"

#include "ai/MeshFile.h"
#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// A count of records of at least minBytes each that the bytes left cannot hold is refused before
// anything is sized for it.
bool CountFits(ByteStreamReader& reader, std::uint32_t count, std::uint32_t minBytes, const char* what)
{
    // The product needs 64 bits: 65535 cells have 4,294,836,225 route entries, which fit 32 bits,
    // but their two bytes each do not.
    if (std::uint64_t{count} * minBytes <= reader.Remaining()) return true;
    qlog::Printf("{NavMesh::Read} %u %s do not fit the %u bytes left.\n", static_cast<unsigned>(count),
                 what, static_cast<unsigned>(reader.Remaining()));
    reader.SetFailed();
    return false;
}

bool IndicesBelow(const std::vector<std::uint16_t>& list, std::size_t limit)
{
    for (std::uint16_t index : list)
        if (index >= limit) return false;
    return true;
}

// Every index of the mesh points into its table: the AI and the collision mesh follow them
// without looking.
const char* FindBadIndex(const NavMesh& mesh)
{
    // Gives the text of the first problem found, or null when every index is in range.
    const std::size_t cellCount = mesh.cells.size();
    for (const NavCell& cell : mesh.cells) {
        if (!IndicesBelow(cell.vertices, mesh.vertices.size())) return "a cell corner past the last vertex";
        if (!IndicesBelow(cell.neighbours, cellCount)) return "a neighbour past the last cell";
    }
    for (const NavVertex& vertex : mesh.vertices)
        if (!IndicesBelow(vertex.cells, cellCount)) return "a vertex cell past the last cell";
    // NoRoute passes. With at most 0xffff cells the highest index is 0xfffe, so the marker cannot
    // also name a cell.
    for (std::uint16_t next : mesh.routes)
        if (next != NavMesh::NoRoute && next >= cellCount) return "a route step past the last cell";
    return nullptr;
}

}  // namespace

void NavMesh::Write(ByteStreamWriter& writer)
{
    writer.WriteUInt32(static_cast<std::uint32_t>(cells.size()));
    for (NavCell& cell : cells) cell.Write(writer);
    writer.WriteUInt32(static_cast<std::uint32_t>(vertices.size()));
    for (NavVertex& vertex : vertices) vertex.Write(writer);
    // A count of 0 is what Read takes as "no table", so a mesh without usable routes still loads.
    if (!HasRouteTable()) {
        writer.WriteUInt32(0);
        return;
    }
    writer.WriteUInt32(static_cast<std::uint32_t>(routes.size()));
    for (std::uint16_t next : routes) writer.WriteUInt16(next);
}

void NavMesh::Read(ByteStreamReader& reader)
{
    // Everything is read into this one, and an early return or a throw drops it.
    NavMesh read;
    std::uint32_t cellCount = 0;
    if (!reader.ReadUInt32(cellCount)) return;
    if (cellCount > MaxCells) {
        qlog::Printf("{NavMesh::Read} %u cells are more than 16-bit indices can name.\n",
                     static_cast<unsigned>(cellCount));
        reader.SetFailed();
        return;
    }
    if (!CountFits(reader, cellCount, NavCell::MinStreamBytes, "cells")) return;
    read.cells.resize(cellCount);
    for (NavCell& cell : read.cells) {
        cell.Read(reader);
        // Stops at the first bad cell; reading on would take the following bytes for the wrong
        // fields.
        if (!reader.Ok()) return;
    }

    std::uint32_t vertexCount = 0;
    if (!reader.ReadUInt32(vertexCount)) return;
    if (!CountFits(reader, vertexCount, NavVertex::MinStreamBytes, "vertices")) return;
    read.vertices.resize(vertexCount);
    for (NavVertex& vertex : read.vertices) {
        vertex.Read(reader);
        if (!reader.Ok()) return;
    }

    std::uint32_t routeCount = 0;
    if (!reader.ReadUInt32(routeCount)) return;
    const std::uint64_t fullTable = std::uint64_t{cellCount} * cellCount;
    // Three cells need 9 entries or none; any other count would put the rows of the table in the
    // wrong places.
    if (routeCount != 0 && routeCount != fullTable) {
        qlog::Printf("{NavMesh::Read} A route table of %u entries does not fit %u cells.\n",
                     static_cast<unsigned>(routeCount), static_cast<unsigned>(cellCount));
        reader.SetFailed();
        return;
    }
    if (!CountFits(reader, routeCount, 2, "route entries")) return;
    read.routes.resize(routeCount);
    for (std::uint16_t& next : read.routes)
        if (!reader.ReadUInt16(next)) return;

    if (const char* problem = FindBadIndex(read)) {
        qlog::Printf("{NavMesh::Read} Refused %s.\n", problem);
        reader.SetFailed();
        return;
    }
    // Links are the editor's: a loaded mesh has none, whatever this one held.
    *this = std::move(read);
}

std::vector<std::uint8_t> NavMesh::FileBytes()
{
    ByteStreamWriter writer;
    Write(writer);
    return meshfile::Frame(writer);
}

bool NavMesh::Save(std::string_view name) { return SaveFile(std::string(Folder) + std::string(name)); }

bool NavMesh::SaveFile(const std::string& path)
{
    // Tested before the stream is made, so a mesh that is too large leaves the file on disk as it
    // was.
    if (cells.size() > MaxCells) {
        qlog::Printf("{NavMesh::Save} %u cells are more than 16-bit indices can name; not saved.\n",
                     static_cast<unsigned>(cells.size()));
        return false;
    }
    return meshfile::Write(path, FileBytes());
}

bool NavMesh::Load(std::string_view name) { return LoadFile(std::string(Folder) + std::string(name)); }

bool NavMesh::LoadFile(const std::string& path)
{
    std::vector<std::uint8_t> stream;
    if (!meshfile::Read(path, stream)) return false;
    return ReadStream(stream.data(), static_cast<std::uint32_t>(stream.size()));
}

bool NavMesh::ReadFileBytes(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* stream = nullptr;
    std::uint32_t streamSize = 0;
    // The stream points into data, so nothing is copied, and ReadStream runs only once Unframe has
    // set both values.
    return meshfile::Unframe(data, size, stream, streamSize) && ReadStream(stream, streamSize);
}

bool NavMesh::ReadStream(const std::uint8_t* data, std::uint32_t size)
{
    // Gives the reader a real address for an empty stream, when the caller's pointer may be null.
    static const std::uint8_t none = 0;
    ByteStreamReader reader(size ? data : &none, size);
    NavMesh read;
    try {
        read.Read(reader);
    } catch (const std::exception&) {
        qlog::Write("{NavMesh::Load} The mesh ends before its last record.\n");
        return false;
    }
    if (!reader.Ok()) {
        qlog::Write("{NavMesh::Load} Refused a malformed mesh; the AI keeps the one it had.\n");
        return false;
    }
    *this = std::move(read);
    return true;
}

void NavMesh::Clear()
{
    cells.clear();
    vertices.clear();
    routes.clear();
}

bool NavMesh::HasRouteTable() const
{
    // Without the test for no cells, a cleared mesh would pass as having a table, since 0 equals 0
    // x 0.
    return !cells.empty() && routes.size() == cells.size() * cells.size();
}

std::uint16_t NavMesh::NextCell(std::uint32_t from, std::uint32_t to) const
{
    if (!HasRouteTable() || from >= cells.size() || to >= cells.size()) return NoRoute;
    // One row for each starting cell: with 4 cells, the step from 2 towards 3 is entry 2 x 4 + 3 =
    // 11. Calling again with the cell returned walks the route one step at a time.
    return routes[std::size_t{from} * cells.size() + to];
}
