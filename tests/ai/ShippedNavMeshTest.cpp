#include "NavMeshTestSupport.h"

#include "../tools/navmeshgen/MeshInstall.h"
#include "ai/NavMesh.h"
#include "ai/NavTriMeshGeom.h"
#include "session/game/LevelFile.h"
#include "world/PhysicsTestSupport.h"
#include "world/RayGeom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace navtest;

namespace {

namespace fs = std::filesystem;

// A car's cell ray: the cell under a point, -1 for none.
class CellRay {
public:
    explicit CellRay(PhysicsWorld& world) : m_world(world)
    {
        EXPECT_TRUE(m_ray.Create(world.GetSpace()));
        m_ray.SetData(GeomSolid, &m_sensor);
        m_ray.SetCollisionBits(CatCellRay, MaskCellRay);
        EXPECT_TRUE(m_ray.SetLength(40));
    }

    std::int32_t CellBelow(const NavTriMeshGeom& geom, const Vector3& point)
    {
        const std::size_t touched = m_sensor.contacts.size();
        EXPECT_TRUE(m_ray.Set(point, {0, -1, 0}));
        m_world.StepFrame(16);
        return m_sensor.contacts.size() == touched ? -1 : geom.GetCell(m_ray.GetHitTriangle());
    }

private:
    PhysicsWorld& m_world;
    physics_test::RecordingObject m_sensor{NetObject::TypeSensor};
    RayGeom m_ray;
};

// What the build made, beside the build's own run directory: the run directory's copy may be one
// the editor saved since.
NavMesh LoadShippedMesh()
{
    NavMesh mesh;
    const fs::path path = fs::path(QOR_RUN_DIR).parent_path() / "navmeshgen" / "navMesh.mesh";
    EXPECT_TRUE(mesh.LoadFile(path.string())) << path;
    return mesh;
}

// Every race the game ships on Test_Big.
std::vector<LevelFile> RacesOnTestBig()
{
    std::vector<LevelFile> races;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QOR_SOURCE_DIR) / "data" / "levels")) {
        if (entry.path().extension() != ".lvl") continue;
        LevelFile race;
        std::FILE* file = std::fopen(entry.path().string().c_str(), "r");
        EXPECT_NE(file, nullptr) << entry.path();
        if (!file) continue;
        EXPECT_TRUE(race.ReadLvl(file)) << entry.path();
        std::fclose(file);
        if (race.Map() == "Test_Big") races.push_back(race);
    }
    return races;
}

// The mesh the build ships: whole, a few thousand cells, and routed for exactly those cells.
TEST(ShippedNavMesh, LoadsWithAFullRouteTable)
{
    const NavMesh mesh = LoadShippedMesh();
    ASSERT_GT(mesh.cells.size(), 100u);
    EXPECT_LE(mesh.cells.size(), 4000u);
    EXPECT_TRUE(mesh.HasRouteTable());
    EXPECT_EQ(mesh.routes.size(), mesh.cells.size() * mesh.cells.size());
}

// Every checkpoint of every race on Test_Big over a cell, with a route from each checkpoint's
// cell to the next one's that walks from neighbour to neighbour.
TEST(ShippedNavMesh, EveryCheckpointLiesOverACellWithARouteToTheNext)
{
    const NavMesh mesh = LoadShippedMesh();
    ASSERT_TRUE(mesh.HasRouteTable());
    const std::vector<LevelFile> races = RacesOnTestBig();
    ASSERT_FALSE(races.empty());

    PhysicsWorld world;
    NavTriMeshGeom geom;
    ASSERT_TRUE(geom.BuildFromNavMesh(world.GetSpace(), mesh));
    CellRay ray(world);
    for (const LevelFile& race : races) {
        std::vector<std::int32_t> cells;
        for (const Vector3& check : race.Checkpoints()) {
            cells.push_back(ray.CellBelow(geom, check));
            EXPECT_GE(cells.back(), 0) << "no cell under " << check.x << ", " << check.y << ", " << check.z;
        }
        ASSERT_GE(cells.size(), 2u);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const std::int32_t from = cells[k], to = cells[(k + 1) % cells.size()];
            if (from < 0 || to < 0) continue;
            std::uint32_t at = static_cast<std::uint32_t>(from);
            std::size_t steps = 0;
            while (at != static_cast<std::uint32_t>(to) && steps++ < mesh.cells.size()) {
                const std::uint16_t next = mesh.NextCell(at, static_cast<std::uint32_t>(to));
                ASSERT_NE(next, NavMesh::NoRoute) << "no route from checkpoint " << k << " to the next";
                const std::vector<std::uint16_t>& around = mesh.cells[at].neighbours;
                ASSERT_NE(std::find(around.begin(), around.end(), next), around.end());
                at = next;
            }
            EXPECT_EQ(at, static_cast<std::uint32_t>(to)) << "the route from checkpoint " << k << " never arrives";
        }
    }
}

// The generator replaces its own mesh in the run directory, never one saved there since.
TEST(ShippedNavMesh, TheGeneratorKeepsAMeshTheEditorSaved)
{
    using navmeshgen::Install;
    WorkDir dir;
    const std::string run = "run.mesh", own = "own.mesh";
    const auto writer = [](const Bytes& bytes) {
        return [bytes](const std::string& path) {
            WriteBytes(path, bytes);
            return true;
        };
    };
    const Bytes first{1, 2, 3}, second{4, 5}, editors{9, 9, 9, 9};

    EXPECT_EQ(navmeshgen::InstallMesh(first, run, own, writer(first)), Install::Written);  // none yet
    EXPECT_EQ(ReadBytes(run), first);
    EXPECT_EQ(navmeshgen::InstallMesh(first, run, own, writer(first)), Install::Unchanged);
    EXPECT_EQ(navmeshgen::InstallMesh(second, run, own, writer(second)), Install::Written);  // ours: replaced
    EXPECT_EQ(ReadBytes(run), second);

    WriteBytes(run, editors);
    EXPECT_EQ(navmeshgen::InstallMesh(first, run, own, writer(first)), Install::KeptEditors);
    EXPECT_EQ(ReadBytes(run), editors);
    EXPECT_EQ(ReadBytes(own), first);
    EXPECT_EQ(navmeshgen::InstallMesh(second, run, own, writer(second)), Install::KeptEditors);
    EXPECT_EQ(ReadBytes(run), editors);

    // A run directory write that fails is not remembered as ours.
    std::filesystem::remove(run);
    const auto failing = [&](const std::string& path) { return path == own && writer(first)(path); };
    EXPECT_EQ(navmeshgen::InstallMesh(first, run, own, failing), Install::Failed);
    EXPECT_EQ(ReadBytes(own), second);
}

}  // namespace
