#pragma once

#include "ai/NavCell.h"
#include "ai/NavVertex.h"
#include "math/Serializable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The map the computer drivers drive on: the drivable cells of a level, their corners and the
// table of next steps between every pair of cells. Races and deathmatches load it from
// "data/levels/navMesh.mesh", whatever the level; the AI editor exports and saves it.
//
// The file: a u32 byte count N in the machine's (little-endian) order, then N bytes of the stream
// that Write makes (big-endian, as every byte stream).
class NavMesh : public Serializable {
public:
    // The route-table entry of a pair with no chain of neighbours between them.
    static constexpr std::uint16_t NoRoute = 0xffff;
    // Cell indices are 16 bits and the largest one marks "no route".
    static constexpr std::uint32_t MaxCells = 0xffff;

    // Cells, vertices, then the route table: its entries when it was built for these cells,
    // else a count of 0 (a table left from an export of other cells is not saved).
    void Write(ByteStreamWriter& writer) override;
    // Reads a whole mesh or nothing: every count is checked against the bytes left before
    // anything is sized for it, every index against its table, and the route table must be
    // empty or count x count. A refused stream fails the reader (logged) and leaves the mesh as
    // it was. A stream that ends early throws, as every byte stream, with the mesh untouched.
    void Read(ByteStreamReader& reader) override;

    // "data/levels/" + name.
    bool Save(std::string_view name);
    bool Load(std::string_view name);
    // The same at a path of the caller's choosing.
    bool SaveFile(const std::string& path);
    bool LoadFile(const std::string& path);

    // The whole file: the byte count and the stream.
    std::vector<std::uint8_t> FileBytes();
    // Reads the file's bytes into this mesh; false (logged, mesh unchanged) when they are refused.
    bool ReadFileBytes(const std::uint8_t* data, std::size_t size);

    // The folder every mesh file lives in.
    static constexpr std::string_view Folder = "data/levels/";

    void Clear();

    // True when the route table was built for these cells.
    bool HasRouteTable() const;
    // The neighbouring cell to move to from "from" on the way to "to". NoRoute when there is no
    // route, and also when the table is missing or was built for other cells, or either cell is
    // not in the mesh: the driver then heads for the next checkpoint instead.
    std::uint16_t NextCell(std::uint32_t from, std::uint32_t to) const;

    std::vector<NavCell> cells;
    std::vector<NavVertex> vertices;
    // [from x count + to]: the neighbour of "from" to move to; NoRoute; the diagonal holds i.
    std::vector<std::uint16_t> routes;

private:
    // Parses the N bytes of a file's stream into this mesh, whole or not at all.
    bool ReadStream(const std::uint8_t* data, std::uint32_t size);
};
