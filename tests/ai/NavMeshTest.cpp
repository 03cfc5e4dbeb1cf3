/*
 * Tests how a NavMesh goes to and from its file, and how routes are looked up in its table. A byte
 * string laid out by hand is the fixed point: a small mesh must save to exactly those bytes, load
 * from them and save to them again. Damaged copies are made by patching a field or cutting the
 * end, and a refused load must leave the mesh already held unchanged. Tests that touch the disk
 * create a WorkDir first, since mesh names resolve below data/levels in the current folder.
 */
#include "AllocationProbe.h"
#include "NavMeshTestSupport.h"

#include "ai/NavMesh.h"
#include "math/ByteStreamReader.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace navtest;

namespace {

// Two triangles of a 2 x 2 square sharing its diagonal, with their route table.
NavMesh TwoCells()
{
    NavMesh mesh;
    // The centres are not the averages of the corners, which would be thirds such as 4/3. 1.5 and
    // 0.5 have exact float patterns, 3fc00000 and 3f000000.
    mesh.cells = {Cell({0, 1, 2}, {1}, {1.5f, 0, 0.5f}), Cell({0, 2, 3}, {0}, {0.5f, 0, 1.5f})};
    mesh.vertices = {Vertex({0, 0, 0}, {0, 1}), Vertex({2, 0, 0}, {0}), Vertex({2, 0, 2}, {0, 1}),
                     Vertex({0, 0, 2}, {1})};
    // Entry from * 2 + to holds the next cell on the way, and a cell leads to itself. From 1 to 0
    // is entry 2, which holds 0.
    mesh.routes = {0, 1, 0, 1};
    return mesh;
}

// Each word has to hold whole bytes, as the loop drops an odd last digit. Adjacent literals join
// without a space, so "b0000000" and "00000002" arrive as one word of eight bytes.
Bytes Hex(const char* text)
{
    Bytes bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        for (std::size_t i = 0; i + 1 < word.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(word.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The file of TwoCells, by hand: the byte count little-endian, everything after it big-endian.
const Bytes kTwoCellFile = Hex(
    "b0000000"                                                    // 176 bytes follow
    "00000002"                                                    // cells
    "00000003 0000 0001 0002  00000001 0001"                      // cell 0: corners, neighbours
    "00000000 3f800000 00000000  3fc00000 00000000 3f000000"      //   normal, centre
    "00000003 0000 0002 0003  00000001 0000"                      // cell 1
    "00000000 3f800000 00000000  3f000000 00000000 3fc00000"
    "00000004"                                                    // vertices
    "00000000 00000000 00000000  00000002 0000 0001"              // (0, 0, 0): cells 0, 1
    "40000000 00000000 00000000  00000001 0000"
    "40000000 00000000 40000000  00000002 0000 0001"
    "00000000 00000000 40000000  00000001 0001"
    "00000004 0000 0001 0000 0001");                              // route table, row by row

// Offsets into kTwoCellFile.
constexpr std::size_t kCellCount = 4, kCell0Corners = 8, kCell0Corner1 = 14, kCell0Neighbour = 22,
                      kVertexCount = 88, kVertex1Cell = 128, kRouteCount = 168, kRoute1 = 174;

void Put16(Bytes& bytes, std::size_t at, std::uint16_t v)
{
    bytes[at] = std::uint8_t(v >> 8);
    bytes[at + 1] = std::uint8_t(v);
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// The byte count at the front made to match what follows it.
Bytes Recount(Bytes bytes)
{
    // The count leaves out its own four bytes, so 180 bytes give 176. With fewer than four bytes
    // the subtraction would wrap and the loop would write past the end.
    const std::uint32_t n = static_cast<std::uint32_t>(bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(n >> (8 * i));
    return bytes;
}

NavMesh OneCell()
{
    NavMesh mesh;
    mesh.cells = {Cell({0, 1, 2}, {}, {1, 0, 1})};
    mesh.vertices = {Vertex({0, 0, 0}, {0}), Vertex({3, 0, 0}, {0}), Vertex({0, 0, 3}, {0})};
    mesh.routes = {0};
    return mesh;
}

TEST(NavMeshFileTest, TwoCellMeshIsWrittenAsItsGoldenBytes)
{
    NavMesh mesh = TwoCells();
    mesh.cells[0].links = {1};  // hand-drawn links belong to the editor, not to the file
    EXPECT_EQ(mesh.FileBytes(), kTwoCellFile);

    WorkDir dir;
    ASSERT_TRUE(mesh.Save("navMesh.mesh"));
    EXPECT_EQ(ReadBytes("data/levels/navMesh.mesh"), kTwoCellFile);
}

TEST(NavMeshFileTest, LoadThenSaveGivesBackTheSameBytes)
{
    WorkDir dir;
    // Keeps bytes 0 to 171, up to and including the route count. The front count still says 176
    // until Recount makes it 168.
    Bytes noRoutes(kTwoCellFile.begin(), kTwoCellFile.begin() + kRouteCount + 4);
    Put32(noRoutes, kRouteCount, 0);
    const std::vector<Bytes> files = {kTwoCellFile, Recount(noRoutes), OneCell().FileBytes()};
    for (const Bytes& file : files) {
        WriteBytes("data/levels/navMesh.mesh", file);
        NavMesh mesh;
        mesh.cells.resize(5);  // whatever was there before goes
        ASSERT_TRUE(mesh.Load("navMesh.mesh"));
        ASSERT_TRUE(mesh.Save("copy.mesh"));
        EXPECT_EQ(ReadBytes("data/levels/copy.mesh"), file);
    }

    // What the game reads back from the golden file.
    WriteBytes("data/levels/navMesh.mesh", kTwoCellFile);
    NavMesh mesh;
    ASSERT_TRUE(mesh.Load("navMesh.mesh"));
    ASSERT_EQ(mesh.cells.size(), 2u);
    EXPECT_EQ(mesh.cells[1].vertices, (std::vector<std::uint16_t>{0, 2, 3}));
    EXPECT_EQ(mesh.cells[1].neighbours, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(mesh.cells[1].centre, (Vector3{0.5f, 0, 1.5f}));
    EXPECT_TRUE(mesh.cells[0].links.empty());
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[2].position, (Vector3{2, 0, 2}));
    EXPECT_EQ(mesh.vertices[3].cells, (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(mesh.routes, (std::vector<std::uint16_t>{0, 1, 0, 1}));

    // Saved before the routes were built: loads with no table, and no route is offered.
    WriteBytes("data/levels/navMesh.mesh", Recount(noRoutes));
    // The mesh still holds the four entries of the load before, so an empty table in the file has
    // to clear them.
    ASSERT_TRUE(mesh.Load("navMesh.mesh"));
    EXPECT_TRUE(mesh.routes.empty());
    EXPECT_EQ(mesh.NextCell(0, 1), NavMesh::NoRoute);
}

struct Corrupt {
    const char* name;
    Bytes file;
    const char* logged;
};

std::vector<Corrupt> CorruptFiles()
{
    std::vector<Corrupt> cases;
    const auto patched = [](const std::function<void(Bytes&)>& change) {
        Bytes bytes = kTwoCellFile;
        change(bytes);
        return bytes;
    };
    cases.push_back({"an empty file", {}, "failed reading in navmesh\n"});
    // Byte 3 is the top byte of the little-endian count, so 176 becomes 0x7f0000b0.
    cases.push_back({"a byte count beyond the file", patched([](Bytes& b) { b[3] = 0x7f; }),
                     "failed reading in navmesh\n"});
    // 0xff00 is 65280, which 16 bits can still name, so it must be refused for want of bytes.
    // 0xfffffff0 below fails on the 16-bit limit instead.
    cases.push_back({"a cell count beyond the stream",
                     patched([](Bytes& b) { Put32(b, kCellCount, 0x0000ff00); }), "cells do not fit"});
    cases.push_back({"more cells than 16 bits name",
                     patched([](Bytes& b) { Put32(b, kCellCount, 0xfffffff0); }), "16-bit"});
    cases.push_back({"a corner list beyond the stream",
                     patched([](Bytes& b) { Put32(b, kCell0Corners, 0x40000000); }), "does not fit"});
    cases.push_back({"a vertex count beyond the stream",
                     patched([](Bytes& b) { Put32(b, kVertexCount, 0x7fffffff); }), "vertices do not fit"});
    cases.push_back({"a route count beyond the stream",
                     patched([](Bytes& b) { Put32(b, kRouteCount, 0xffffffff); }), "route table of"});
    // The smallest wrong index is used: with four vertices the last is 3. The neighbour and the
    // route step below use 2 in the same way, as there are two cells.
    cases.push_back({"a corner past the last vertex",
                     patched([](Bytes& b) { Put16(b, kCell0Corner1, 4); }), "past the last vertex"});
    cases.push_back({"a neighbour past the last cell",
                     patched([](Bytes& b) { Put16(b, kCell0Neighbour, 2); }), "neighbour past the last cell"});
    cases.push_back({"a vertex cell past the last cell",
                     patched([](Bytes& b) { Put16(b, kVertex1Cell, 0xffff); }), "vertex cell past"});
    cases.push_back({"a route step past the last cell",
                     patched([](Bytes& b) { Put16(b, kRoute1, 2); }), "route step past"});
    // Dropping one 2-byte entry and setting the count to 3 keeps the stream consistent in itself,
    // so the refusal has to come from comparing the table with the 2 x 2 entries that two cells
    // need.
    Bytes shortTable(kTwoCellFile.begin(), kTwoCellFile.end() - 2);
    Put32(shortTable, kRouteCount, 3);
    cases.push_back({"a route table of the wrong size", Recount(shortTable), "route table of 3 entries"});
    // Cut at every offset, with the count left as it was and with the count made to match.
    for (std::size_t cut = 0; cut < kTwoCellFile.size(); ++cut) {
        const Bytes part(kTwoCellFile.begin(), kTwoCellFile.begin() + static_cast<long>(cut));
        cases.push_back({"a file cut short", part, "failed reading in navmesh\n"});
        // Recount needs the four count bytes to be there. A cut at 4 gives a count of 0 and an
        // empty stream, which must be refused as well.
        if (cut >= 4) cases.push_back({"a stream cut short", Recount(part), "{NavMesh::"});
    }
    return cases;
}

TEST(NavMeshFileTest, CorruptFilesAreRefusedWithoutLargeAllocationsAndTheOldMeshStays)
{
    WorkDir dir;
    NavMesh mesh = OneCell();
    const Bytes before = mesh.FileBytes();
    for (const Corrupt& c : CorruptFiles()) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.file.size()) + " bytes");
        WriteBytes("data/levels/navMesh.mesh", c.file);
        std::size_t largest = 0;
        bool loaded = true;
        const std::string log = CaptureLog([&] {
            AllocationProbe probe;
            loaded = mesh.Load("navMesh.mesh");
            largest = probe.Largest();
        });
        EXPECT_FALSE(loaded);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Counts have to be checked against the bytes left before memory is reserved: 0x40000000
        // corners of two bytes each would ask for 2 GiB.
        EXPECT_LT(largest, 4096u);
        EXPECT_EQ(mesh.FileBytes(), before);

        // The same bytes handed over in memory.
        EXPECT_FALSE(mesh.ReadFileBytes(c.file.data(), c.file.size()));
        EXPECT_EQ(mesh.FileBytes(), before);
    }
}

TEST(NavMeshFileTest, StreamReadFailsTheReaderAndKeepsTheMesh)
{
    // The stream alone, as another file could carry it: a refused mesh marks the reader failed.
    Bytes stream(kTwoCellFile.begin() + 4, kTwoCellFile.end());
    // The offsets count from the start of the file and the stream lacks the four count bytes, so
    // the neighbour is at 18 here.
    Put16(stream, kCell0Neighbour - 4, 9);
    NavMesh mesh = OneCell();
    ByteStreamReader reader(stream.data(), static_cast<std::uint32_t>(stream.size()));
    CaptureLog([&] { mesh.Read(reader); });
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(mesh.FileBytes(), OneCell().FileBytes());
}

TEST(NavMeshFileTest, OpenAndWriteFailuresAreLoggedAndTheOldFileStays)
{
    WorkDir dir;
    NavMesh mesh = TwoCells();
    std::string log = CaptureLog([&] { EXPECT_FALSE(mesh.Load("none.mesh")); });
    EXPECT_EQ(log, "failed to open filedata/levels/none.mesh\n");
    std::filesystem::create_directories("data/levels/folder.mesh");
    log = CaptureLog([&] { EXPECT_FALSE(mesh.Load("folder.mesh")); });
    EXPECT_EQ(log, "failed to open filedata/levels/folder.mesh\n");
    EXPECT_EQ(mesh.FileBytes(), kTwoCellFile);

    log = CaptureLog([&] { EXPECT_FALSE(mesh.Save("no/such/folder.mesh")); });
    EXPECT_EQ(log, "failed to open file\n");

    // A disk that fills up half way leaves the file that was there.
    ASSERT_TRUE(OneCell().Save("navMesh.mesh"));
    {
        // TwoCells needs 180 bytes, so its write fails part of the way through. OneCell, at 110
        // bytes, is over the limit too and has to be saved before it is set.
        testsupport::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Ok());
        log = CaptureLog([&] { EXPECT_FALSE(mesh.Save("navMesh.mesh")); });
    }
    EXPECT_EQ(log, "failed to write out navmesh\n");
    EXPECT_EQ(ReadBytes("data/levels/navMesh.mesh"), OneCell().FileBytes());
    // Besides the old mesh and the folder made above nothing may remain, so a partly written file
    // must not be left behind.
    EXPECT_EQ(testsupport::OtherEntries((dir.Path() / "data/levels").string(), {"navMesh.mesh", "folder.mesh"}),
              std::vector<std::string>{});
}

TEST(NavMeshRouteLookupTest, AMissingOrStaleTableMeansNoRoute)
{
    NavMesh mesh = TwoCells();
    EXPECT_TRUE(mesh.HasRouteTable());
    EXPECT_EQ(mesh.NextCell(0, 1), 1);
    EXPECT_EQ(mesh.NextCell(1, 0), 0);
    EXPECT_EQ(mesh.NextCell(1, 1), 1);
    // 2 and 7 are past the last cell. Without a range check 0 * 2 + 2 would land on entry 2, which
    // belongs to the next row, and give 0.
    EXPECT_EQ(mesh.NextCell(0, 2), NavMesh::NoRoute);
    EXPECT_EQ(mesh.NextCell(7, 0), NavMesh::NoRoute);

    // A table left from an export of other cells answers nothing and is not saved.
    mesh.cells.push_back(Cell({1, 2, 3}, {}, {}));
    // Three cells need nine entries and the table still has four. Read with the new width, its
    // rows would be mixed up.
    EXPECT_FALSE(mesh.HasRouteTable());
    EXPECT_EQ(mesh.NextCell(0, 1), NavMesh::NoRoute);
    NavMesh loaded;
    const Bytes saved = mesh.FileBytes();
    // Loading compares the table size with the cells, so a file carrying the four old entries
    // would be refused. It has to be saved with an empty table.
    ASSERT_TRUE(loaded.ReadFileBytes(saved.data(), saved.size()));
    EXPECT_EQ(loaded.cells.size(), 3u);
    EXPECT_TRUE(loaded.routes.empty());

    EXPECT_EQ(NavMesh().NextCell(0, 0), NavMesh::NoRoute);
}

}  // namespace
