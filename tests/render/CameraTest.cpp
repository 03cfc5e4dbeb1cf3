// The camera: its chase modes and their edge cases, the probe ray, the shared HUD fonts, the
// checkpoint arrow's placement, and the scene it draws (sky above, level below, the race's
// arrow, the editors' flags) read back from the frame.
#include "render/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LevelScene.h"
#include "app/Log.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "render/CameraRayProbe.h"
#include "render/CameraTarget.h"
#include "render/CameraWorld.h"
#include "render/CheckpointArrow.h"
#include "render/Font.h"
#include "support/LevelData.h"
#include "support/Screenshot.h"
#include "world/LevelManager.h"
#include "world/LevelTriMeshGeom.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the car, the level and the race that a camera works with, so a test sets plain
// fields and reads back what the camera did with them. FakeTarget gives poses and receives the aim
// the camera writes; FakeWorld gives the mesh and the course and records checkpoint draws and the
// aim mode. CameraTest steps cameras without drawing, while CameraSceneTest loads a level and
// reads frames back from the device. Both hand their world to Camera through a static setter in
// SetUp and take it back in TearDown, so no later test meets a pointer to a dead world.
class FakeTarget : public CameraTarget {
public:
    Vector3 ChassisPosition() const override { return chassis; }
    Matrix4 ChassisRotation() const override { return rotation; }
    Vector3 TurretPosition() const override { return turret; }
    Vector3 FiringPosition() const override { return firing; }
    Vector3 AimDirection() const override { return aim; }
    void SetAimDirection(const Vector3& direction) override { aim = direction; }
    Vector3 UpVector() const override { return up; }
    int CurrentCheckpoint() const override { return checkpoint; }

    Vector3 chassis{0, 0, 0};
    Matrix4 rotation;
    Vector3 turret{5, 2, 7};
    // Half a unit above the turret and one ahead of it, so an aim worked out from the turret
    // instead of the muzzle gives another direction.
    Vector3 firing{5, 2.5f, 8};
    // Starts along +Z while the settled view looks along +X, so the aim test passes only if the
    // camera has written here.
    Vector3 aim{0, 0, 1};
    Vector3 up{0, 1, 0};
    int checkpoint = 0;
};

// The camera's view of the level and race, answered from the fields below; a null mesh means that
// nothing stands in the way.
class FakeWorld : public CameraWorld {
public:
    Geom* LevelMesh() override { return mesh; }
    bool IsRaceRunning() override { return race; }
    int CheckpointCount() override { return int(checkpoints.size()); }
    Vector3 CheckpointPosition(int index) override
    {
        // A read past the course is what the arrow must never do.
        EXPECT_GE(index, 0);
        EXPECT_LT(index, CheckpointCount());
        // The expectations above do not stop the test, so the index is checked again before the
        // vector is read. NaN then spreads into whatever is computed from a bad read.
        return index >= 0 && index < CheckpointCount() ? checkpoints[size_t(index)] : Vector3{NAN, NAN, NAN};
    }
    void DrawCheckpoint(int index) override { drawn.push_back(index); }
    void SetLocalAimMode(int mode) override { aimMode = mode; }

    // Not owned: the test that sets it keeps the mesh alive while cameras use it.
    Geom* mesh = nullptr;
    bool race = false;
    std::vector<Vector3> checkpoints;
    std::vector<int> drawn;
    // Starts at -1, a value the test does not expect, so reading 0 later shows that the camera has
    // set it.
    int aimMode = -1;
};

// Compares axis by axis, so the tolerance bounds each component and not the distance between the
// points. A NaN component fails.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A square wall of half-size 50 through centre, facing along normal, hit from either side.
std::unique_ptr<LevelTriMeshGeom> MakeWall(const std::vector<std::pair<Vector3, Vector3>>& walls)
{
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    for (const auto& [centre, normal] : walls) {
        const Vector3 n = Normalize(normal);
        // A cross product with an axis parallel to the normal would be zero, so a normal near the
        // vertical uses X instead of Y. For a normal of +X, u comes out as -Z and v as +Y, which
        // spans the wall in y and z.
        const Vector3 u = Normalize(std::fabs(n.y) < 0.9f ? Cross(UnitY, n) : Cross(UnitX, n));
        const Vector3 v = Cross(n, u);
        // The walls share one vertex list. The second wall starts at vertex 4, so its first
        // triangle 0, 1, 2 is stored as 4, 5, 6.
        const std::uint32_t base = std::uint32_t(vertices.size() / 3);
        for (const Vector3& c : {centre - u * 50 - v * 50, centre + u * 50 - v * 50, centre + u * 50 + v * 50,
                                 centre - u * 50 + v * 50}) {
            vertices.insert(vertices.end(), {c.x, c.y, c.z});
        }
        // Two triangles cover the square and the same two follow with their winding reversed,
        // which is what lets a ray hit from behind.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u}) indices.push_back(base + i);
    }
    auto mesh = std::make_unique<LevelTriMeshGeom>();
    EXPECT_TRUE(mesh->Build(nullptr, vertices.data(), 12, std::uint32_t(vertices.size() / 3), indices));
    return mesh;
}

// The camera's world is ours for the test; the log is captured.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Camera::SetWorld(&m_world);
        qlog::SetLogStream(&m_log);
    }
    void TearDown() override
    {
        Camera::SetWorld(nullptr);
        qlog::SetLogStream(nullptr);
    }

    // The clock carries on from one call to the next and moves before the update, so the camera is
    // given the time at the frame's end. A frameMs of 0 repeats the same time.
    void Run(Camera& camera, int frames, float frameMs = 16.0f, const Camera::Controls& controls = {})
    {
        for (int i = 0; i < frames; ++i) {
            m_time += frameMs;
            camera.Update(frameMs, m_time, controls);
        }
    }

    FakeWorld m_world;
    FakeTarget m_target;
    std::ostringstream m_log;
    double m_time = 0.0;
};

// The direction from the turret to the settled eye while the view looks along +X, about (-0.974,
// 0.225, 0). Its length is taken out because the tests multiply it by their own distance.
const Vector3 kChaseDirection = Normalize(Vector3{-6.5f, 1.5f, 0.0f});

TEST_F(CameraTest, AimChaseSettlesBehindTheTurretAndAimsItWhereTheViewLooks)
{
    Camera camera;
    camera.SetupChase(&m_target, Camera::kRaceChase);
    EXPECT_EQ(camera.GetMode(), Camera::AimChase);
    EXPECT_NEAR(camera.GetDistance(), Length(Camera::kRaceChase), 1e-5f);
    // 600 frames of 16 ms are 9.6 s, time for the eye to come to rest; the tight tolerances below
    // rely on that.
    Run(camera, 600);

    // The muzzle is not on the view's line, so the expected aim is built in two steps: a point far
    // along the look direction from the eye, then the direction to it from the firing position.
    const Vector3 goal = m_target.turret + kChaseDirection * Length(Camera::kRaceChase);
    ExpectNear(camera.GetEye(), goal, 1e-3f, "eye");
    ExpectNear(camera.GetLookDirection(), UnitX, 1e-4f, "look");
    // Nothing in the way: the view's aim point lies 2000 along the look direction.
    ExpectNear(m_target.aim, Normalize(goal + UnitX * 2000.0f - m_target.firing), 1e-4f, "aim");
    EXPECT_TRUE(camera.ViewAimsTurret());
    EXPECT_EQ(m_world.aimMode, 0);
}

TEST_F(CameraTest, AWallBehindTheTurretBringsTheChaseDistanceDownToIt)
{
    // The wall crosses the chase line at a right angle 10 units from the turret, so the ray from
    // the turret meets it at exactly that distance.
    auto wall = MakeWall({{m_target.turret + kChaseDirection * 10.0f, kChaseDirection}});
    m_world.mesh = wall.get();
    Camera camera;
    camera.SetupChase(&m_target, Camera::kRaceChase);
    Run(camera, 600);
    ExpectNear(camera.GetEye(), m_target.turret + kChaseDirection * 10.0f, 1e-2f, "eye");
    // The chase distance itself is kept: without the wall the camera goes back out.
    EXPECT_NEAR(camera.GetDistance(), Length(Camera::kRaceChase), 1e-5f);
    m_world.mesh = nullptr;
    Run(camera, 600);
    // Checks the length alone: the eye must be back at the full chase distance, without regard to
    // its direction.
    EXPECT_NEAR(Length(camera.GetEye() - m_target.turret), Length(Camera::kRaceChase), 1e-2f);
}

TEST_F(CameraTest, ThePitchStopsAtItsLimit)
{
    struct Case {
        float mouseY;
        float pitch;
    };
    // The first case gives the pitch for one frame and the other two give the final value at the
    // limit.
    for (const Case& c : {Case{36.0f, 0.1f}, Case{1.0e6f, Camera::kPitchLimit}, Case{-1.0e6f, -Camera::kPitchLimit}}) {
        Camera camera;
        camera.SetupChase(&m_target, Camera::kRaceChase);
        Camera::Controls push;
        push.mouseY = c.mouseY;
        Run(camera, 3, 16.0f, push);
        // A mouse movement of 36 turns the view by 0.1 a frame, so three frames make 0.3. The huge
        // movements are held at the limit, so their value is not multiplied.
        const float expected = std::fabs(c.mouseY) > 1000.0f ? c.pitch : 3 * c.pitch;
        EXPECT_NEAR(camera.GetPitch(), expected, 1e-6f) << c.mouseY;
        // Even at the limit the view keeps a horizontal part, so the chase goal stays defined.
        const Vector3 desired = camera.GetDesiredLookDirection();
        EXPECT_GT(std::hypot(desired.x, desired.z), 1e-3f);
        // With the mouse at rest the chase goes on from the steep pitch, where a goal without a
        // horizontal part would show up as a NaN eye.
        Run(camera, 200);
        EXPECT_TRUE(Finite(camera.GetEye()));
    }
}

TEST_F(CameraTest, ZoomingAtTheLimitsMovesTheEyeInstead)
{
    struct Case {
        bool out;
        float distance;
        float newDistance;
        float rise;
    };
    // A frame's zoom step is 1.6, as in 70 to 71.6 and 20 to 18.4. The limits are 75 and 6. From
    // 74.5 the step is cut at 75 and the remainder is dropped without raising the eye; a zoom that
    // starts on a limit moves the eye by 1 instead.
    for (const Case& c : {Case{true, 70.0f, 71.6f, 0.0f}, Case{true, 75.0f, 75.0f, 1.0f}, Case{true, 74.5f, 75.0f, 0.0f},
                          Case{false, 20.0f, 18.4f, 0.0f}, Case{false, 6.0f, 6.0f, -1.0f}}) {
        Camera camera;
        camera.SetupChase(&m_target, Camera::kRaceChase);
        Run(camera, 1);  // a 16 ms frame
        camera.SetDistance(c.distance);
        // Read after the distance is set, so the difference below holds what the zoom input alone
        // did to the height.
        const float y = camera.GetEye().y;
        Camera::Controls zoom;
        (c.out ? zoom.zoomOut : zoom.zoomIn) = true;
        // Called directly and not through Update, whose chase would move the eye as well and blur
        // the rise being measured.
        camera.HandleInput(zoom);
        EXPECT_NEAR(camera.GetDistance(), c.newDistance, 1e-4f) << c.distance;
        EXPECT_NEAR(camera.GetEye().y - y, c.rise, 1e-6f) << c.distance;
    }
}

TEST_F(CameraTest, CycleModeFollowsItsTableOnlyWithATarget)
{
    const Vector3 marker{9, 9, 9};
    // Indexed by the current mode: 0 to 3 form a ring, while 4 and 5 lead into it at 1 and 0 and
    // are not reached by cycling.
    const int next[6] = {1, 2, 3, 0, 1, 0};
    for (int mode = 0; mode < 6; ++mode) {
        Camera camera;
        camera.SetupChase(&m_target, Camera::kRaceChase);
        camera.SetMode(mode);
        camera.SetOffset(marker);
        camera.CycleMode();
        EXPECT_EQ(camera.GetMode(), next[mode]) << mode;
        // Arriving in mode 0 or 1 puts the default offset back; arriving in 2 or 3 must leave the
        // marker untouched.
        const bool reset = next[mode] == 0 || next[mode] == 1;
        EXPECT_EQ(camera.GetOffset(), reset ? camera.GetDefaultOffsetDirection() : marker) << mode;

        // Without SetupChase there is no target, so cycling has to leave whatever mode was set.
        Camera free;
        free.SetMode(mode);
        free.CycleMode();
        EXPECT_EQ(free.GetMode(), mode);
    }
}

TEST_F(CameraTest, AFrameOfNoTimeMovesNothingInTheAimChase)
{
    Camera camera;
    camera.SetupChase(&m_target, Camera::kRaceChase);
    // Five frames leave the eye short of its goal, so a step wrongly taken in a frame of no time
    // would show as movement.
    Run(camera, 5);  // still on its way
    const Vector3 eye = camera.GetEye();
    const Vector3 look = camera.GetLookDirection();
    Camera::Controls turn;
    turn.mouseX = 200.0f;
    turn.mouseY = -50.0f;
    Run(camera, 3, 0.0f, turn);
    // Compared exactly, without a tolerance: a frame of 0 ms must not shift the eye or the look by
    // even a rounding error.
    EXPECT_EQ(camera.GetEye(), eye);
    EXPECT_EQ(camera.GetLookDirection(), look);
    EXPECT_NE(camera.GetDesiredLookDirection(), UnitX);  // the mouse still turned the goal
}

TEST_F(CameraTest, ProbeTakesTheNearestWallWithinItsLengthAndAnUnaimedProbeHitsNothing)
{
    // One probe is shared by its users, so it keeps its last aim until the next Aim replaces it.
    CameraRayProbe& probe = CameraRayProbe::Shared();
    // The farther wall is listed first, so a probe that stopped at the first triangle it met would
    // answer 20 and not 10.
    auto walls = MakeWall({{{20, 0, 0}, UnitX}, {{10, 0, 0}, UnitX}});
    auto far = MakeWall({{{2500, 0, 0}, UnitX}});

    // The direction is three units long, yet the answer is 10: distances are in world units and
    // not in multiples of the direction.
    probe.Aim(ZeroVector, {3, 0, 0});
    EXPECT_NEAR(probe.Cast(walls.get()), 10.0f, 1e-4f);
    // From x = 30 looking back, the wall at 20 is the nearer one, again 10 away.
    probe.Aim({30, 0, 0}, {-1, 0, 0});
    EXPECT_NEAR(probe.Cast(walls.get()), 10.0f, 1e-4f);
    // The wall at 2500 lies straight ahead but beyond the probe's reach, so it counts as no hit,
    // just as a null mesh does.
    probe.Aim(ZeroVector, UnitX);
    EXPECT_EQ(probe.Cast(far.get()), CameraRayProbe::kNoHit);
    EXPECT_EQ(probe.Cast(nullptr), CameraRayProbe::kNoHit);

    // A direction of no length (a camera's first frame, a chase of distance 0) casts nothing
    // and troubles nobody.
    probe.Aim({1, 1, 1}, ZeroVector);
    EXPECT_FALSE(probe.IsAimed());
    EXPECT_EQ(probe.Cast(walls.get()), CameraRayProbe::kNoHit);
    m_world.mesh = walls.get();
    Camera rigid;
    rigid.SetupChase(&m_target, Camera::kRaceChase);
    rigid.SetMode(Camera::RigidChase);
    // A chase distance of 0 puts the eye on its target, which leaves the camera's own ray without
    // a direction. The captured log shows whether that reached the ray code as an error.
    rigid.SetDistance(0.0f);
    Run(rigid, 3);
    EXPECT_EQ(m_log.str().find("ERROR"), std::string::npos) << m_log.str();
}

TEST_F(CameraTest, HudFontsLiveAsLongAsAnyCameraAndTheLatestCameraIsCurrent)
{
    // Holds only while no camera is alive, so a camera that outlived an earlier test would fail
    // here.
    EXPECT_EQ(Camera::HudFont(1), nullptr);
    auto first = std::make_unique<Camera>();
    // Kept to compare the pointer later: the second camera must go on using this very font and not
    // load another.
    Font* large = Camera::HudFont(1);
    ASSERT_NE(large, nullptr);
    EXPECT_STREQ(large->FaceName(), "Arial Black");
    EXPECT_EQ(large->Points(), 16);
    // The numbers are slots and not an order of size: 1, 2 and 3 hold 16, 11 and 26 points, and
    // slot 4 gives null. The camera's own 9-point font is fetched separately.
    EXPECT_EQ(Camera::HudFont(2)->Points(), 11);
    EXPECT_EQ(Camera::HudFont(3)->Points(), 26);
    EXPECT_EQ(Camera::HudFont(4), nullptr);
    EXPECT_EQ(first->GetCameraFont()->Points(), 9);

    // The next state's camera is made before the last one's goes.
    auto second = std::make_unique<Camera>();
    EXPECT_EQ(Camera::Current(), second.get());
    // Destroying the older camera must not clear the current one, since the newer has already
    // taken its place.
    first.reset();
    EXPECT_EQ(Camera::HudFont(1), large);
    EXPECT_EQ(Camera::Current(), second.get());
    second.reset();
    EXPECT_EQ(Camera::HudFont(1), nullptr);
    EXPECT_EQ(Camera::Current(), nullptr);
}

TEST_F(CameraTest, CheckpointArrowPlacesOnlyOverARealCheckpointAndNeverMakesNaN)
{
    struct Case {
        std::vector<Vector3> checkpoints;
        int current;
        bool placed;
        Vector3 forward;
    };
    // Forward runs from the current checkpoint to the next. From index 0 that is (10, 0, 0), so
    // +X; from index 2 the next is index 0 again, which gives (-10, 0, -10) before normalising.
    const std::vector<Vector3> course = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
    const Case cases[] = {
        {{}, 0, false, {}},                                     // no checkpoints
        {course, 3, false, {}},                                 // past the last
        {course, -1, false, {}},
        {course, 0, true, UnitX},
        {course, 2, true, Normalize(Vector3{-10, 0, -10})},     // the last points back to the first
        {{{5, 1, 5}}, 0, true, UnitZ},                          // one checkpoint: no direction
        {{{0, 0, 0}, {0, 10, 0}}, 0, true, UnitY},              // straight up
    };
    // With one checkpoint the next is the same point, so the difference is zero and forward falls
    // back to +Z. The vertical pair tests the up vector, which cannot be +Y when forward is.
    for (const Case& c : cases) {
        m_world.checkpoints = c.checkpoints;
        CheckpointArrow::Placement p;
        ASSERT_EQ(CheckpointArrow::Place(m_world, c.current, 0.0, p), c.placed) << c.checkpoints.size() << " " << c.current;
        // A refused placement is not looked at any further, because nothing is promised about its
        // fields.
        if (!c.placed) continue;
        ExpectNear(p.forward, c.forward, 1e-5f, "forward");
        EXPECT_TRUE(Finite(p.position) && Finite(p.up));
        // A zero up vector would pass the right-angle check below, so its length is checked first.
        EXPECT_GT(p.up.LengthSquared(), 1e-6f);
        EXPECT_NEAR(Dot(p.up, p.forward), 0.0f, 1e-5f);
        const Vector3 at = c.checkpoints[size_t(c.current)];
        // At time 0 the bob is nil, so the arrow stands exactly 7 above the checkpoint.
        ExpectNear(p.position, at + Vector3{0, 7, 0}, 1e-5f, "position");
    }
    // It bobs 2 units either way.
    m_world.checkpoints = course;
    CheckpointArrow::Placement p;
    // The time is about 785, where the bob is at its top. The checkpoint lies at height 0, so the
    // arrow is at 0 + 7 + 2 = 9.
    ASSERT_TRUE(CheckpointArrow::Place(m_world, 0, 3.14159265 / 0.004, p));
    EXPECT_NEAR(p.position.y, 9.0f, 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// The scene on a graphics device, with "Test_Big" and the arrow model.

class CameraSceneTest : public modeltest::ModelSceneTest {
protected:
    void SetUp() override
    {
        modeltest::ModelSceneTest::SetUp();
        // The return inside the base SetUp does not end this one, so a skipped test leaves here
        // before it copies files or sets the world.
        if (IsSkipped()) return;
        testsupport::CopyGeneratedLevel("Test_Big", m_dir.Path() / "data");
        CopyGeneratedModel("checkpointarrow");
        Camera::SetWorld(&m_world);
    }
    void TearDown() override
    {
        Camera::SetWorld(nullptr);
        // The mesh was built from the level's file, so it is released before the level, and the
        // base's own teardown comes last.
        m_mesh.reset();
        m_level.reset();
        modeltest::ModelSceneTest::TearDown();
    }

    // Gives false at the first step that fails, so the caller's ASSERT_TRUE ends the test before
    // it uses a missing level or mesh.
    bool StartLevel()
    {
        if (!Start()) return false;
        m_level = std::make_unique<LevelManager>();
        if (!m_level->Load("Test_Big")) return false;
        // The level's collision mesh, as a race builds it.
        m_mesh = std::make_unique<LevelTriMeshGeom>();
        return m_mesh->BuildFromLevel(nullptr, m_level->GetFile());
    }

    // Asks the collision mesh, so it needs StartLevel first.
    float GroundAt(float x, float z) { return modeltest::GroundAt(m_mesh.get(), x, z); }

    // The default clear colour is an opaque magenta that stands out from sky and ground, so a
    // pixel that nothing covered can be found afterwards. The camera is drawn as it last stood, so
    // Update has to come before.
    std::vector<uint32_t> Frame(Camera& camera, uint32_t clear = 0xFFFF00FFu)
    {
        Clear(clear);
        Device()->BeginScene();
        camera.RenderScene();
        Device()->EndScene();
        return Read();
    }

    std::string Shot(const std::string& name)
    {
        return testsupport::SaveScreenshot(*m_graphics, name, fs::temp_directory_path() / "qor-screenshots");
    }

    FakeWorld m_world;
    FakeTarget m_target;
    std::unique_ptr<LevelManager> m_level;
    std::unique_ptr<LevelTriMeshGeom> m_mesh;
};

TEST_F(CameraSceneTest, SkyFillsTheTopAndTheLevelTheBottom)
{
    ASSERT_TRUE(StartLevel());
    Camera camera;
    ASSERT_TRUE(camera.HasCheckpointArrow());
    camera.SetMode(Camera::FreeFlight);
    // The eye is 120 above the ground and looks about 17 degrees down, so the ground fills the
    // lower part of the frame while the horizon stays in view.
    camera.SetEye({0, GroundAt(0, -300) + 120, -300});
    camera.SetLookDirection(Normalize(Vector3{0, -0.3f, 1}));
    camera.Update(16.0f, 0.0, {});

    const std::vector<uint32_t> withLevel = Frame(camera);
    EXPECT_GT(camera.LevelNodesDrawn(), 0);
    Shot("Test_Big-above.png");
    // Unloading between two frames of an unmoved camera makes the level the one difference between
    // the pictures.
    m_level->Unload();
    const std::vector<uint32_t> skyOnly = Frame(camera);
    EXPECT_EQ(camera.LevelNodesDrawn(), 0);

    const int w = Device()->BackBufferWidth(), h = Device()->BackBufferHeight();
    int cleared = 0, levelBelow = 0, levelAbove = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            cleared += Pixel(skyOnly, x, y) == 0xFFFF00FFu ? 1 : 0;
            // A level pixel that happens to match the sky's colour is missed, which is one reason
            // the limits below are shares and not whole areas.
            const bool level = Pixel(withLevel, x, y) != Pixel(skyOnly, x, y);
            if (y >= h * 3 / 4) levelBelow += level ? 1 : 0;
            if (y < h / 8) levelAbove += level ? 1 : 0;
        }
    }
    // The sky covers the whole frame; the level covers the bottom and leaves the top to the sky.
    EXPECT_EQ(cleared, 0);
    // For a 640 by 480 frame, the bottom quarter has 76800 pixels and more than 69120 must show
    // the level; the top eighth has 38400 and fewer than 3840 may.
    EXPECT_GT(levelBelow, w * (h / 4) * 9 / 10);
    EXPECT_LT(levelAbove, w * (h / 8) / 10);
}

TEST_F(CameraSceneTest, ChaseInARaceDrawsTheArrowAndOnlyRealCheckpoints)
{
    ASSERT_TRUE(StartLevel());
    m_world.mesh = m_mesh.get();
    m_world.race = true;
    const float ground = GroundAt(50, 0);
    m_target.chassis = {50, ground + 1, 0};
    m_target.turret = {50, ground + 2, 0};
    m_target.firing = {50, ground + 2, 1};
    m_world.checkpoints = {{80, GroundAt(80, 0), 0}, {120, GroundAt(120, 10), 10}};

    Camera camera;
    camera.SetupChase(&m_target, Camera::kRaceChase);
    // Both checkpoints lie towards +X from the car, so the view is turned that way to have them
    // ahead.
    camera.SetDesiredLookDirection(UnitX);
    // 300 frames of 16 ms, 4.8 s, bring the eye to its place behind the car before anything is
    // drawn.
    for (int i = 0; i < 300; ++i) camera.Update(16.0f, i * 16.0, {});
    EXPECT_GT(camera.GetEye().y, ground);

    // Slots for indices 0 to 2; the pass with -1 has no slot and is not stored.
    uint64_t draws[3] = {};
    for (int k : {0, 1, 2, -1}) {
        m_target.checkpoint = k;
        // Emptied for each pass, so the list holds what this one frame drew.
        m_world.drawn.clear();
        const uint64_t before = Device()->DrawCount();
        Frame(camera);
        if (k >= 0) draws[k] = Device()->DrawCount() - before;
        if (k == 0) Shot("Test_Big-ground.png");
        // Past the end (or before the start) there is no checkpoint to show or to point from.
        EXPECT_EQ(m_world.drawn, k == 0 || k == 1 ? std::vector<int>{k} : std::vector<int>{}) << k;
    }
    // The arrow's draws come on top of the same scene.
    EXPECT_GT(draws[0], draws[2]);
}

TEST_F(CameraSceneTest, EditorSceneDrawsOnlyWhatItsFlagsSelect)
{
    ASSERT_TRUE(StartLevel());
    Camera camera;
    camera.SetMode(Camera::FreeFlight);
    camera.SetEye({0, GroundAt(0, -300) + 120, -300});
    camera.SetLookDirection(Normalize(Vector3{0, -0.3f, 1}));
    camera.Update(16.0f, 0.0, {});

    // DrawCount is a running total, so each check takes the difference from a value read just
    // before.
    uint64_t before = Device()->DrawCount();
    camera.RenderSceneWithFlags(0);
    EXPECT_EQ(Device()->DrawCount() - before, 1u);  // the axes
    EXPECT_EQ(camera.LevelNodesDrawn(), 0);
    before = Device()->DrawCount();
    camera.RenderSceneWithFlags(Camera::DrawLevel);
    EXPECT_GT(camera.LevelNodesDrawn(), 0);
    // The axes alone cost one draw, so more than one means that the level was really sent to the
    // device.
    EXPECT_GT(Device()->DrawCount() - before, 1u);
}

}  // namespace
