#pragma once

// "Test_Big" played on a graphics device as the game plays it, for the scenes that drive, fire and
// race on it and keep screenshots: the build's level, textures and models in the test's working
// folder, the particles and the default font, and the level's collision mesh for the camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ModelScene.h"
#include "app/Application.h"
#include "render/Camera.h"
#include "render/CameraRayProbe.h"
#include "render/CameraWorld.h"
#include "render/Font.h"
#include "render/ParticleSystem.h"
#include "support/LevelData.h"
#include "support/Screenshot.h"
#include "world/LevelManager.h"
#include "world/LevelTriMeshGeom.h"
#include "world/PhysicsWorld.h"

namespace modeltest {

// The running game as the camera sees it: the level mesh for its probe, no race.
class LevelOnlyWorld : public CameraWorld {
public:
    Geom* LevelMesh() override { return mesh; }
    bool IsRaceRunning() override { return false; }
    int CheckpointCount() override { return 0; }
    Vector3 CheckpointPosition(int) override { return ZeroVector; }
    void DrawCheckpoint(int) override {}
    void SetLocalAimMode(int) override {}
    Geom* mesh = nullptr;
};

// The height of the mesh's surface under x, z, found by the camera's probe from high above; a
// mesh with nothing there fails the test.
inline float GroundAt(Geom* mesh, float x, float z)
{
    CameraRayProbe& probe = CameraRayProbe::Shared();
    probe.Aim({x, 1000, z}, {0, -1, 0});
    const float hit = probe.Cast(mesh);
    EXPECT_NE(hit, CameraRayProbe::kNoHit);
    return 1000.0f - hit;
}

class LevelSceneTest : public ModelSceneTest {
protected:
    // The level with every texture and model of the build, the particles, the device with
    // shadows and the default font, as the main loop makes them. A test's own SetUp goes on only
    // when this neither skipped nor failed.
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        namespace fs = std::filesystem;
        const fs::path data = m_dir.Path() / "data";
        testsupport::CopyGeneratedLevel("Test_Big", data);
        fs::copy(kRunData / "Textures", data / "Textures",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy(kRunData / "Models", data / "Models",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        m_particles = std::make_unique<ParticleSystem>();
        ASSERT_TRUE(Start(true));
        m_font = std::make_unique<Font>("Verdana", 10, Font::kBold);
        m_font->BuildGlyphTexture(Device());
        m_font->CreateDrawResources();
        DefaultFont = m_font.get();
    }

    // What the test made of its own goes first; then the level, the font, the particles, the device.
    void TearDown() override
    {
        ReleaseLevel();
        DefaultFont = nullptr;
        m_font.reset();
        m_particles.reset();
        ModelSceneTest::TearDown();
    }

    // The physics world under the races' gravity.
    void MakePhysics()
    {
        m_physics = std::make_unique<PhysicsWorld>();
        m_physics->SetGravity(0, -58.8f, 0);
    }

    // The loaded level's collision mesh in the physics world, as a race builds it, which the
    // camera's probe then casts against.
    void BuildLevelMesh()
    {
        m_mesh = std::make_unique<LevelTriMeshGeom>();
        ASSERT_TRUE(m_mesh->BuildFromLevel(m_physics->GetSpace(), m_level->GetFile()));
        m_cameraWorld.mesh = m_mesh.get();
        Camera::SetWorld(&m_cameraWorld);
    }

    // The camera's world, the mesh, the physics world and the level, in that order.
    void ReleaseLevel()
    {
        Camera::SetWorld(nullptr);
        m_mesh.reset();
        m_physics.reset();
        m_level.reset();
    }

    float GroundAt(float x, float z) { return modeltest::GroundAt(m_mesh.get(), x, z); }

    std::string Shot(const std::string& name) { return testsupport::SaveScreenshot(*m_graphics, name); }

    std::unique_ptr<ParticleSystem> m_particles;
    std::unique_ptr<Font> m_font;
    std::unique_ptr<LevelManager> m_level;
    std::unique_ptr<PhysicsWorld> m_physics;
    std::unique_ptr<LevelTriMeshGeom> m_mesh;
    LevelOnlyWorld m_cameraWorld;
};

}  // namespace modeltest
