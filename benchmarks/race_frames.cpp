// What a frame of a quick race on Test_Big costs at 640x480, against the level alone and an empty
// frame, and how long the race takes to load. Run under a display (xvfb-run -a).
//
// The race is set up as a quick race sets it up: the test race on Test_Big, the host's car and
// three computer opponents on the start grid, the chase camera behind the host's car, stencil
// shadows, the cars' particles and the race HUD's texts. Each pass of the measuring loop draws,
// one after the other, the race frame (in the in-game frame order), the level alone from the same
// chase camera (sky and level), and an empty frame (clear and present), so all three see the same
// state of the machine (a machine shared with other work moves all three together). Figures
// are medians over the passes, in milliseconds unless said:
//   race_ms, level_ms, empty_ms    the three frames
//   race/level, level/empty        their ratios, pass by pass
//   logic_%                        game logic and physics as a share of the race frame
//   physics_ms, logic_ms, draw_ms  the race frame's physics step, all of its logic, its drawing
// and means over the passes:
//   *_cpu_ms, *_main_cpu_ms        CPU time of the frame in every thread of the program (a
//                                  software GL rasterises on threads of its own) and in the main
//                                  thread alone; steadier than the wall clock on a busy machine
//   *_draws, *_triangles           what the frame hands to GL
// QOR_BENCH_SHOTS=<folder> saves the last race and level frames there as PNG.
// The load case times the race's load (level, textures, collision mesh, race file, navigation
// mesh) from nothing; "navmesh" says which navigation mesh it read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "app/Application.h"
#include "app/EventManager.h"
#include "app/GameState.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/Camera.h"
#include "render/GraphicsDevice.h"
#include "render/ModelManager.h"
#include "render/ParticleSystem.h"
#include "render/StandardRenderers.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "sound/SoundManager.h"
#include "world/BinaryLevelFile.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kRace = "test";
constexpr const char* kNavigationMesh = "navMesh.mesh";

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CPU time in ms: of the whole process (the renderer's own threads included) or of this thread.
double CpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0);
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A working folder of the program's own: the run directory's data linked in folder by folder, but
// a levels folder of its own, so the navigation mesh made here never lands where the game keeps
// its own. The game's log goes here too.
class WorkFolder {
public:
    WorkFolder()
    {
        const fs::path run = QOR_RUN_DIR;
        m_old = fs::current_path();
        m_path = fs::temp_directory_path() / ("qor-bench-" + std::to_string(::getpid()));
        fs::create_directories(m_path / "data" / "levels");
        fs::create_directories(m_path / "data" / "config");
        for (const fs::directory_entry& entry : fs::directory_iterator(run / "data")) {
            const fs::path name = entry.path().filename();
            if (name == "levels" || name == "config") continue;
            fs::create_directory_symlink(entry.path(), m_path / "data" / name);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(run / "data" / "levels"))
            if (entry.path().filename() != kNavigationMesh)
                fs::create_symlink(entry.path(), m_path / "data" / "levels" / entry.path().filename());
        m_shippedMesh = fs::exists(run / "data" / "levels" / kNavigationMesh);
        if (m_shippedMesh)
            fs::copy_file(run / "data" / "levels" / kNavigationMesh, m_path / "data" / "levels" / kNavigationMesh);
        fs::current_path(m_path);
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        fs::current_path(m_old, ignored);
        fs::remove_all(m_path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool HasShippedMesh() const { return m_shippedMesh; }

private:
    fs::path m_path;
    fs::path m_old;
    bool m_shippedMesh = false;
};

// Without a shipped navigation mesh, the builder's export of Test_Big with the editor's
// parameters stands in for it. The text of what was used, or empty when there is none.
std::string EnsureNavigationMesh(bool shipped)
{
    if (shipped) return "shipped";
    BinaryLevelFile level;
    if (!level.Load("data/levels/Test_Big.qor")) return {};
    NavMeshBuilder builder;
    builder.Construct(level, BuilderParameters::EditorDefaults());
    NavMesh mesh;
    if (!builder.Export(mesh, nullptr, false, true, 0, 85) || !mesh.Save(kNavigationMesh)) return {};
    return "builder export, " + std::to_string(mesh.cells.size()) + " cells";
}

// The in-game state that owns the HUD manager; the frame itself is the benchmark's.
class RaceOwner : public GameState {};

// The application with a quick race in it.
class QuickRace {
public:
    bool Start(std::string& error)
    {
        m_device = GraphicsDevice::Instance()->GetDevice();
        if (NetworkManager* network = NetworkManager::Instance()) network->SetPort(0);

        // As the quick race enters.
        Timer* timer = Timer::Instance();
        timer->Reset();
        m_physics = std::make_unique<PhysicsWorld>();
        m_physics->SetGravity(0, -58.8f, 0);
        m_race = std::make_unique<RaceLevel>();
        if (!m_race->Load(kRace)) {
            error = "the race \"test\" did not load (see qorout.txt)";
            return false;
        }
        m_race->SetFinishersNeeded(4);
        RegisterStandardRenderers();
        SoundManager::Instance()->LoadSounds("InGameSounds.txt");

        // As the menus start the local server before the race.
        PlayerManager::Instance()->Init();
        m_server = std::make_unique<Server>();
        m_server->SetMaxPlayers(4);
        m_server->SetServerName("QOR Single Player Race Server");
        if (!m_server->Init() || !m_server->Start()) {
            error = "the host did not start";
            return false;
        }
        if (!m_server->InitializeLocalPlayer()) {
            error = "the host's car did not spawn";
            return false;
        }
        const char* names[] = {"Dusty", "Rivet Sam", "Tansy"};
        for (std::uint32_t i = 0; i < 3; ++i)
            if (!m_server->AddAIPlayer(i + 1, names[i], "")) {
                error = "an opponent was not added";
                return false;
            }
        m_camera = std::make_unique<Camera>();
        EventManager* events = EventManager::Instance();
        events->Post(std::make_unique<StartGridEvent>());
        events->Post(std::make_unique<ChaseCameraEvent>(m_camera.get()));
        timer->Tick();
        timer->SetRunning(true);
        m_hud = std::make_unique<HudStateManager>(
            new RaceCountdownState(std::make_unique<RaceHudState>(), 2, m_camera.get()), &m_owner, m_camera.get());
        m_race->Colors().Start(float(timer->GameTime()));

        // Through the countdown until the race HUD runs and the cars stand still on the grid.
        for (int i = 0; i < 5000 && Timer::Instance()->GameTime() < 4000.0; ++i) RaceFrame();
        if (!dynamic_cast<RaceHudState*>(m_hud->Current())) {
            error = "the race HUD did not start";
            return false;
        }
        Vehicle* car = LocalCar();
        if (!car || m_camera->GetTarget() != car) {
            error = "the camera does not follow the host's car";
            return false;
        }
        // A car that has taken a knock smokes: the frame has particles to draw.
        car->SetHealth(450);
        for (int i = 0; i < 200; ++i) RaceFrame();
        return true;
    }

    void Stop()
    {
        if (EventManager* events = EventManager::Instance()) events->ClearAll();
        m_hud.reset();
        if (EntityManager* entities = EntityManager::Instance()) entities->Shutdown();
        if (m_race) m_race->UnloadLevel();
        m_race.reset();
        if (ParticleSystem* particles = ParticleSystem::Instance()) particles->Clear();
        if (LevelManager* level = LevelManager::Instance()) level->Unload();
        if (ModelManager* models = ModelManager::Instance()) models->ReleaseAll();
        if (PlayerManager* players = PlayerManager::Instance()) players->Clear();
        if (SoundManager* sound = SoundManager::Instance()) sound->UnloadAll();
        m_camera.reset();
        m_physics.reset();
        if (m_server) m_server->Close();
        m_server.reset();
    }

    // The application's pass and the in-game frame, in their order; the logic and physics of
    // it timed apart from the drawing.
    struct Split {
        double physics = 0.0;
        double logic = 0.0;
        double draw = 0.0;
    };
    Split RaceFrame()
    {
        Split split;
        const Clock::time_point start = Clock::now();
        Timer::Instance()->Update();
        EventManager::Instance()->Dispatch();
        InputManager* input = InputManager::Instance();
        input->Poll();
        input->ReadBuffered();

        const Clock::time_point stepStart = Clock::now();
        m_physics->Step();
        const Clock::time_point stepEnd = Clock::now();
        m_server->ApplyAllInputs();
        m_camera->Update();
        ParticleSystem::Instance()->Update(float(Timer::Instance()->GameDelta()));
        ColorCycle& colors = m_race->Colors();
        colors.Update(float(Timer::Instance()->GameTime()));
        std::uint8_t r = 0, g = 0, b = 0;
        colors.GetColor(r, g, b);
        const Clock::time_point drawStart = Clock::now();

        using namespace platform::gfx;
        const std::uint32_t colour = 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
        m_device->Clear(kClearTarget | kClearZBuffer | kClearStencil, colour, 1.0f, 0);
        GraphicsDevice* gd = GraphicsDevice::Instance();
        gd->SetSkyColor(r, g, b);
        gd->ApplySkyColor();
        m_device->BeginScene();
        m_camera->RenderScene();
        m_hud->Update();
        m_device->EndScene();
        m_device->Present();
        const Clock::time_point drawEnd = Clock::now();

        const Vector3 eye = m_camera->GetEye();
        const Vector3 look = m_camera->GetLookDirection();
        SoundManager::Instance()->Update(&eye, nullptr, look.x, look.y, look.z);
        if (LocalCar()) input->GetActionQueue().clear();
        const Clock::time_point end = Clock::now();

        split.physics = Ms(stepStart, stepEnd);
        split.draw = Ms(drawStart, drawEnd);
        split.logic = Ms(start, end) - split.draw;
        return split;
    }

    // The sky and the level from where the race frame's chase camera stands, and nothing else.
    void LevelFrame()
    {
        using namespace platform::gfx;
        GraphicsDevice* gd = GraphicsDevice::Instance();
        m_device->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, 1.0f, 0);
        m_device->BeginScene();
        const Matrix4 view = m_camera->ViewMatrix();
        const Matrix4& projection = gd->Projection();
        m_device->SetTransform(TransformType::View, view);
        m_device->SetTransform(TransformType::Projection, projection);
        if (Effect* values = gd->GetSharedEffect().Get()) {
            values->SetMatrix("View", view);
            values->SetMatrix("Projection", projection);
            values->SetMatrix("ViewProjection", view * projection);
        }
        Frustum frustum;
        frustum.Build(view, projection);
        gd->GetSkyBox().Render(m_camera->GetEye());
        m_device->SetTransform(TransformType::World, IdentityMatrix);
        m_levelNodes = LevelManager::Instance()->Render(frustum);
        m_device->EndScene();
        m_device->Present();
    }

    void EmptyFrame()
    {
        using namespace platform::gfx;
        m_device->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, 1.0f, 0);
        m_device->BeginScene();
        m_device->EndScene();
        m_device->Present();
    }

    bool Screenshot(const std::string& path) { return GraphicsDevice::Instance()->SaveScreenshot(path.c_str()); }

    Vehicle* LocalCar() const
    {
        const PlayerManager* players = PlayerManager::Instance();
        return players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
    }
    int LevelNodes() const { return m_levelNodes; }
    const Camera& GetCamera() const { return *m_camera; }

private:
    platform::gfx::Device* m_device = nullptr;
    std::unique_ptr<PhysicsWorld> m_physics;
    std::unique_ptr<RaceLevel> m_race;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<Camera> m_camera;
    std::unique_ptr<HudStateManager> m_hud;
    RaceOwner m_owner;
    int m_levelNodes = 0;
};

std::unique_ptr<WorkFolder> g_folder;
std::string g_meshUsed;

void InterleavedFrames(benchmark::State& state)
{
    QuickRace race;
    std::string error;
    if (!race.Start(error)) {
        race.Stop();
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> raceMs, levelMs, emptyMs, physicsMs, logicMs, drawMs, raceToLevel, levelToEmpty, logicShare;
    // CPU time per frame, summed over the passes: all threads, and the main thread alone.
    double cpu[3] = {}, mainCpu[3] = {};
    // Draws and triangles per frame.
    platform::gfx::Device* device = GraphicsDevice::Instance()->GetDevice();
    std::uint64_t draws[3] = {}, triangles[3] = {};
    for (auto _ : state) {
        const std::uint64_t d0 = device->DrawCount(), t0 = device->PrimitiveCount();
        const double p0 = CpuMs(RUSAGE_SELF), m0 = CpuMs(RUSAGE_THREAD);
        const Clock::time_point a = Clock::now();
        const QuickRace::Split split = race.RaceFrame();
        const Clock::time_point b = Clock::now();
        const double p1 = CpuMs(RUSAGE_SELF), m1 = CpuMs(RUSAGE_THREAD);
        const std::uint64_t d1 = device->DrawCount(), t1 = device->PrimitiveCount();
        race.LevelFrame();
        const Clock::time_point c = Clock::now();
        const double p2 = CpuMs(RUSAGE_SELF), m2 = CpuMs(RUSAGE_THREAD);
        const std::uint64_t d2 = device->DrawCount(), t2 = device->PrimitiveCount();
        race.EmptyFrame();
        const Clock::time_point d = Clock::now();
        const double p3 = CpuMs(RUSAGE_SELF), m3 = CpuMs(RUSAGE_THREAD);
        draws[0] += d1 - d0;
        draws[1] += d2 - d1;
        triangles[0] += t1 - t0;
        triangles[1] += t2 - t1;
        cpu[0] += p1 - p0;
        cpu[1] += p2 - p1;
        cpu[2] += p3 - p2;
        mainCpu[0] += m1 - m0;
        mainCpu[1] += m2 - m1;
        mainCpu[2] += m3 - m2;
        raceMs.push_back(Ms(a, b));
        levelMs.push_back(Ms(b, c));
        emptyMs.push_back(Ms(c, d));
        physicsMs.push_back(split.physics);
        logicMs.push_back(split.logic);
        drawMs.push_back(split.draw);
        raceToLevel.push_back(Ms(a, b) / Ms(b, c));
        levelToEmpty.push_back(Ms(b, c) / Ms(c, d));
        logicShare.push_back(100.0 * split.logic / Ms(a, b));
        state.SetIterationTime(Ms(a, b) * 0.001);
    }
    if (const char* shots = std::getenv("QOR_BENCH_SHOTS")) {
        race.RaceFrame();
        race.Screenshot(std::string(shots) + "/bench-race-frame.png");
        race.LevelFrame();
        race.Screenshot(std::string(shots) + "/bench-level-frame.png");
    }
    const double racem = Median(raceMs), levelm = Median(levelMs), emptym = Median(emptyMs);
    state.counters["race_ms"] = racem;
    state.counters["level_ms"] = levelm;
    state.counters["empty_ms"] = emptym;
    state.counters["race/level"] = Median(raceToLevel);
    state.counters["level/empty"] = Median(levelToEmpty);
    state.counters["physics_ms"] = Median(physicsMs);
    state.counters["logic_ms"] = Median(logicMs);
    state.counters["draw_ms"] = Median(drawMs);
    state.counters["logic_%"] = Median(logicShare);
    const double passes = double(std::max<std::int64_t>(state.iterations(), 1));
    const char* kinds[] = {"race", "level", "empty"};
    for (int i = 0; i < 3; ++i) {
        state.counters[std::string(kinds[i]) + "_cpu_ms"] = cpu[i] / passes;
        state.counters[std::string(kinds[i]) + "_main_cpu_ms"] = mainCpu[i] / passes;
    }
    for (int i = 0; i < 2; ++i) {
        state.counters[std::string(kinds[i]) + "_draws"] = double(draws[i]) / passes;
        state.counters[std::string(kinds[i]) + "_triangles"] = double(triangles[i]) / passes;
    }
    state.counters["level_nodes"] = race.LevelNodes();
    state.counters["cars_drawn"] = race.GetCamera().EntitiesDrawn();
    race.Stop();
}
BENCHMARK(InterleavedFrames)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

// The race's load from an application that has none: Test_Big with its textures and GPU
// buffers, its collision mesh, the race file, the gates and the navigation mesh.
void LoadRace(benchmark::State& state)
{
    std::vector<double> loads;
    for (auto _ : state) {
        auto physics = std::make_unique<PhysicsWorld>();
        const Clock::time_point a = Clock::now();
        auto race = std::make_unique<RaceLevel>();
        const bool loaded = race->Load(kRace);
        const Clock::time_point b = Clock::now();
        state.SetIterationTime(Ms(a, b) * 0.001);
        loads.push_back(Ms(a, b));
        if (!loaded) {
            state.SkipWithError("the race \"test\" did not load");
            break;
        }
        state.counters["nav_cells"] = double(race->GetNavMesh().cells.size());
        state.PauseTiming();
        race->UnloadLevel();
        race.reset();
        LevelManager::Instance()->Unload();
        physics.reset();
        state.ResumeTiming();
    }
    state.counters["load_ms"] = Median(loads);
    state.SetLabel("navmesh: " + (g_meshUsed.empty() ? std::string("none") : g_meshUsed));
}
BENCHMARK(LoadRace)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    g_folder = std::make_unique<WorkFolder>();
    g_meshUsed = EnsureNavigationMesh(g_folder->HasShippedMesh());
    if (g_meshUsed.empty()) std::fprintf(stderr, "race_frames: no navigation mesh; the load reads none\n");
    // One application for every case: bringing the video system up again between cases is
    // refused by an X server now and then.
    auto app = std::make_unique<Application>(nullptr);
    if (!app->Init()) {
        std::fprintf(stderr, "race_frames: %s\n", app->StartupFailureText().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    app->Shutdown();
    app.reset();
    g_folder.reset();
    return 0;
}
