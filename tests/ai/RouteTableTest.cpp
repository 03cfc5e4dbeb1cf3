/*
 * Checks the route tables that BuildRouteTable and BuildRouteTableByScan produce, where entry from
 * * n + to names the next cell on the way. Small graphs are compared with tables written by hand,
 * and on larger ones each route is walked from neighbour to neighbour until it arrives. The two
 * builders must agree entry by entry on random, grid, strip and ring meshes. FindRoute is tested
 * by itself through the parents it fills in, as are the progress log and the refusal of bad
 * meshes.
 */
#include "NavMeshTestSupport.h"

#include "ai/RouteTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace navtest;

namespace {

using Table = std::vector<std::uint16_t>;
constexpr std::uint16_t X = NavMesh::NoRoute;

// Takes the mesh by value, so the caller's copy keeps its old routes and both builders can start
// from the same mesh.
Table Build(NavMesh mesh, RouteBuildStats (*build)(NavMesh&) = BuildRouteTable)
{
    CaptureLog([&] { build(mesh); });
    return mesh.routes;
}

TEST(RouteTableTest, ChainDisconnectedPairsAndTheDiagonal)
{
    struct Case {
        const char* name;
        NavMesh mesh;
        Table expected;
    };
    // Rows are the start and columns the goal. In the chain, row 0 is 0, 1, 1: cell 2 is reached
    // by way of 1, so its entry names 1 and not the goal.
    const Case cases[] = {
        {"a chain 0 - 1 - 2", Graph({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1}, {0, 2}, {1}}),
         {0, 1, 1, /**/ 0, 1, 2, /**/ 1, 1, 2}},
        {"two pieces 0 - 1 and 2", Graph({{0, 0, 0}, {1, 0, 0}, {5, 0, 0}}, {{1}, {0}, {}}),
         {0, 1, X, /**/ 0, 1, X, /**/ X, X, 2}},
        {"one cell alone", Graph({{3, 0, 3}}, {{}}), {0}},
        {"no cells", NavMesh(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Table table = Build(c.mesh);
        EXPECT_EQ(table, c.expected);
        const std::size_t n = c.mesh.cells.size();
        ASSERT_EQ(table.size(), n * n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(table[i * n + i], i);
        EXPECT_EQ(Build(c.mesh, BuildRouteTableByScan), table);
    }
}

TEST(RouteTableTest, EveryStepIsANeighbourAndEveryRouteArrives)
{
    for (const NavMesh& mesh : {Grid(6), Strip(40)}) {
        const Table table = Build(mesh);
        const std::size_t n = mesh.cells.size();
        for (std::size_t from = 0; from < n; ++from) {
            for (std::size_t to = 0; to < n; ++to) {
                std::size_t c = from;
                std::size_t steps = 0;
                // A route that visits no cell twice takes at most n - 1 steps, so the bound ends a
                // walk that runs in a circle and the check after the loop reports it.
                while (c != to && steps++ < n) {
                    const std::uint16_t next = table[c * n + to];
                    ASSERT_NE(next, X) << from << " to " << to;
                    const auto& around = mesh.cells[c].neighbours;
                    ASSERT_NE(std::find(around.begin(), around.end(), next), around.end());
                    c = next;
                }
                EXPECT_EQ(c, to) << from << " to " << to;
            }
        }
    }
}

TEST(RouteTableTest, FindRouteReadsBackThroughItsParents)
{
    const NavMesh mesh = Grid(3);
    const std::vector<float> distance = BuildDistanceMatrix(mesh);
    std::vector<std::uint16_t> parents;
    ASSERT_TRUE(FindRoute(mesh, distance, parents, 0, 17));
    std::uint16_t c = 17;
    std::size_t steps = 0;
    while (c != 0 && steps++ < mesh.cells.size()) {
        const std::uint16_t parent = parents[c];
        ASSERT_NE(parent, X);
        const auto& around = mesh.cells[parent].neighbours;
        // The parents lead back from the goal, so the link is looked up in the parent's list, the
        // direction in which the route is travelled.
        EXPECT_NE(std::find(around.begin(), around.end(), c), around.end());
        c = parent;
    }
    EXPECT_EQ(c, 0);
    EXPECT_EQ(parents[0], X);
    EXPECT_TRUE(FindRoute(mesh, distance, parents, 4, 4));

    const NavMesh apart = Graph({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1}, {0}, {}});
    EXPECT_FALSE(FindRoute(apart, BuildDistanceMatrix(apart), parents, 0, 2));
    EXPECT_FALSE(FindRoute(apart, BuildDistanceMatrix(apart), parents, 0, 3));
    // The matrix was built for the 18 cells of Grid(3), so it must be refused for these three,
    // although 0 and 1 are linked.
    EXPECT_FALSE(FindRoute(apart, distance, parents, 0, 1));  // a matrix of other cells
}

// Random meshes of several pieces, with ties of distance (centres on a lattice), and some with
// one-sided links, where the way back along a known route can fail or run in a circle: the heap
// search must give the editor's table byte for byte, and both must stop.
TEST(RouteTableTest, TheHeapSearchGivesTheScanSearchesTableOnRandomMeshes)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        const std::uint32_t count = 2 + random() % 120;
        // The two kinds overlap in rounds 9, 21, 33, 45 and 57, which have both lattice centres
        // and one-sided links.
        const bool lattice = round % 3 == 0;
        const bool oneSided = round % 4 == 1;
        std::vector<Vector3> centres;
        std::uniform_real_distribution<float> coordinate(0.0f, 20.0f);
        for (std::uint32_t i = 0; i < count; ++i) {
            // The lattice has 36 points for up to 121 cells, so cells can share a centre and lie
            // at distance 0 from each other.
            if (lattice)
                centres.push_back({float(random() % 6), 0.0f, float(random() % 6)});
            else
                centres.push_back({coordinate(random), coordinate(random) * 0.1f, coordinate(random)});
        }
        std::vector<std::vector<std::uint16_t>> links(count);
        const std::uint32_t edges = count + random() % (2 * count);
        for (std::uint32_t e = 0; e < edges; ++e) {
            const auto a = static_cast<std::uint16_t>(random() % count);
            const auto b = static_cast<std::uint16_t>(random() % count);
            if (a == b || std::find(links[a].begin(), links[a].end(), b) != links[a].end()) continue;
            links[a].push_back(b);
            // In one-sided rounds about a third of the links get no way back here. A later draw of
            // the pair the other way round can add the missing link and list the first one again,
            // so repeated neighbours occur too.
            if (!oneSided || random() % 3 != 0) links[b].push_back(a);
        }
        const NavMesh mesh = Graph(centres, links);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(count) + " cells");
        EXPECT_EQ(Build(mesh), Build(mesh, BuildRouteTableByScan));
    }
    for (const NavMesh& mesh : {Grid(7), Strip(90)}) EXPECT_EQ(Build(mesh), Build(mesh, BuildRouteTableByScan));

    // A road one triangle wide closed round a circuit, as the shipped mesh is: the routes to the
    // far side of the loop run either way round, decided by the search alone.
    for (const std::uint32_t count : {40u, 121u}) {
        std::vector<Vector3> centres;
        std::vector<std::vector<std::uint16_t>> links(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const float a = 6.2831853f * float(i) / float(count);
            const float r = 30.0f + ((i % 2) ? 4.0f : -4.0f) + 6.0f * std::sin(3.0f * a);
            centres.push_back({r * std::cos(a), 0.0f, r * std::sin(a)});
            // Adding count before taking 1 away keeps the unsigned value from wrapping: cell 0 of
            // 40 gives 39, where 0 - 1 would wrap and give 15.
            links[i] = {static_cast<std::uint16_t>((i + count - 1) % count), static_cast<std::uint16_t>((i + 1) % count)};
        }
        const NavMesh ring = Graph(centres, links);
        EXPECT_EQ(Build(ring), Build(ring, BuildRouteTableByScan)) << count << " cells round";
    }
}

TEST(RouteTableTest, LogsItsProgressAndRefusesAMeshItCannotRoute)
{
    NavMesh chain = Graph({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1}, {0, 2}, {1}});
    const std::string log = CaptureLog([&] { BuildRouteTable(chain); });
    EXPECT_EQ(log.rfind("0/3 Routes finished.\n1/3 Routes finished.\n2/3 Routes finished.\n", 0), 0u) << log;
    EXPECT_NE(log.find(" miliseconds to build table with 3 nodes...\n"), std::string::npos) << log;

    // The copy is taken after the build and carries a full table of nine entries, so the refusal
    // also has to clear it.
    NavMesh broken = chain;
    broken.cells[2].neighbours.push_back(3);
    std::string refused = CaptureLog([&] { BuildRouteTable(broken); });
    EXPECT_NE(refused.find("no route table"), std::string::npos) << refused;
    EXPECT_TRUE(broken.routes.empty());

    broken = chain;
    // Comparisons with NaN are false, so a search could not order the distances to this cell.
    broken.cells[1].centre.x = std::nanf("");
    refused = CaptureLog([&] { BuildRouteTableByScan(broken); });
    EXPECT_NE(refused.find("no route table"), std::string::npos) << refused;
    EXPECT_FALSE(broken.HasRouteTable());
}

}  // namespace
