#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NavMesh;

// The route table: for every ordered pair of cells, the neighbour to move to next. Built once in
// the editor, so the computer drivers never search while they drive.

// The distance between two cells, centre to centre: the one measure every search uses.
float CellDistance(const NavMesh& mesh, std::uint32_t a, std::uint32_t b);

// [a x count + b] = CellDistance(a, b).
std::vector<float> BuildDistanceMatrix(const NavMesh& mesh);

// A best-first search from one cell to another over the neighbour lists, measuring with the
// distance matrix. True when a route was found; it is then read backwards from "to" through
// parents (NavMesh::NoRoute for none). Every neighbour index must be below the cell count; a cell
// outside the mesh or a matrix of another size finds nothing.
bool FindRoute(const NavMesh& mesh, const std::vector<float>& distance, std::vector<std::uint16_t>& parents,
               std::uint16_t from, std::uint16_t to);

struct RouteBuildStats {
    std::uint32_t searches = 0;    // pairs that needed a search of their own
    std::size_t workBytes = 0;     // the work data beside the table itself
    double milliseconds = 0.0;
};

// Fills mesh.routes with count x count entries. A mesh whose neighbours point past its cells, or
// with more cells than 16-bit indices can name, is refused (logged) and left with no table.
//
// BuildRouteTable and BuildRouteTableByScan give the same table byte for byte: the second runs
// FindRoute over the full distance matrix as the editor always did, scanning every cell for the
// next one to open, and is kept as the yardstick; the first opens cells from a heap over flat
// neighbour arrays with every step measured once, and searches no pair whose target cannot be
// reached, so a mesh of a few thousand cells builds in seconds.
RouteBuildStats BuildRouteTable(NavMesh& mesh);
RouteBuildStats BuildRouteTableByScan(NavMesh& mesh);
