// The world snapshot of a deathmatch: its size with 2, 4 and 8 players' cars (real cars, spawned
// from the shipped "caddy"), the traffic it makes per client at one snapshot every 50 ms, and the
// time the host takes to write one. Run in the staged run directory, under a display:
//
//     cd build/run && xvfb-run -a ../benchmarks/bench_net_snapshot
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/EventManager.h"
#include "app/Log.h"
#include "platform/Window.h"
#include "render/GraphicsDevice.h"
#include "render/ModelManager.h"
#include "render/ParticleSystem.h"
#include "session/game/DeathmatchSession.h"
#include "session/game/PlayerManager.h"
#include "session/net/NetEvent.h"
#include "session/net/SVEvents.h"
#include "session/net/Server.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

intptr_t Proc(platform::Window* w, platform::Msg m, uintptr_t wp, intptr_t lp)
{
    return platform::DefWindowProc(w, m, wp, lp);
}

// The objects of a hosted match, made once for every case.
struct Match {
    // Null until Start() creates it; the destructor uses that to tell whether there is a window to
    // destroy.
    platform::Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> graphics;
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<ParticleSystem> particles;
    std::unique_ptr<EventManager> events;
    std::unique_ptr<PhysicsWorld> world;
    std::unique_ptr<EntityManager> entities;
    std::unique_ptr<PlayerManager> players;
    std::unique_ptr<DeathmatchSession> session;
    std::string error;

    // Stops at the first step that fails, with the reason in error. Whatever was made by then
    // stays in the members, and the destructor takes it down, so a failed Match needs no other
    // cleanup.
    bool Start()
    {
        if (!std::filesystem::exists("data/Models/caddy.mdl")) {
            error = "no data/Models/caddy.mdl here: run in build/run";
            return false;
        }
        // The || skips CreateWindow when the class did not register, so window stays null in that
        // case.
        if (!platform::RegisterWindowClass("QorBench", Proc) ||
            !(window = platform::CreateWindow("QorBench", "Qor bench", 0, 0, 0, 640, 480))) {
            error = "no window (is there a display?)";
            return false;
        }
        graphics = std::make_unique<GraphicsDevice>();
        if (!graphics->Init(window, false)) {
            error = "no graphics device";
            return false;
        }
        models = std::make_unique<ModelManager>();
        models->Init();
        particles = std::make_unique<ParticleSystem>();
        events = std::make_unique<EventManager>();
        world = std::make_unique<PhysicsWorld>();
        entities = std::make_unique<EntityManager>();
        players = std::make_unique<PlayerManager>();
        players->Init();
        session = std::make_unique<DeathmatchSession>();
        return true;
    }

    // Cars and their players up to count, each spawned on its own spot.
    bool Cars(int count)
    {
        // The player count itself drives the loop, so a later case adds only what is missing:
        // after 2 players, Cars(4) makes two more. Players are never removed, so the counts must
        // come in rising order; Cars(2) after 8 would return true with 8 still there.
        while (static_cast<int>(players->GetPlayers().size()) < count) {
            const int n = static_cast<int>(players->GetPlayers().size());
            Vehicle* car = entities->NewVehicle();
            if (!car || !car->Spawn()) return false;
            // With n = 3 the fourth car stands at x = 60 and is entity 4; CreatePlayer gets the
            // same n + 1.
            car->SetPosition({20.0f * float(n), 5.0f, 0.0f});
            entities->AddEntity(n + 1, car);
            if (!players->CreatePlayer(n + 1, std::uint32_t(n), "Hello")) return false;
        }
        return true;
    }

    ~Match()
    {
        // Members would otherwise be destroyed only after this body, and so after the window. The
        // explicit resets run in reverse order of creation and let the graphics device go while
        // its window still exists.
        session.reset();
        players.reset();
        entities.reset();
        world.reset();
        events.reset();
        particles.reset();
        models.reset();
        graphics.reset();
        if (window) platform::DestroyWindow(window);
    }
};

// Does not own the match. Stays null when Start() failed, which makes the cases skip with an
// error.
Match* g_match = nullptr;

void Snapshot(benchmark::State& state)
{
    if (!g_match) {
        state.SkipWithError("no match");
        return;
    }
    // Spawning happens before the timed loop, so only building and framing the snapshot is
    // measured.
    if (!g_match->Cars(int(state.range(0)))) {
        state.SkipWithError("the cars could not be made");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        SV_WorldState_Event snapshot;
        const std::vector<std::uint8_t> frame = Frame(snapshot);
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["bytes"] = double(bytes);
    // Interval is in milliseconds: at 50, a 500-byte frame gives 500 * 1000 / 50 = 10000 bytes per
    // second.
    state.counters["bytes/s per client"] = double(bytes) * 1000.0 / WorldStateTickEvent::Interval;
}
// Ascending, because the cars of one case are kept for the next.
BENCHMARK(Snapshot)->Arg(2)->Arg(4)->Arg(8)->ArgName("players");

}  // namespace

int main(int argc, char** argv)
{
    std::ostringstream quiet;
    qlog::SetLogStream(&quiet);
    benchmark::Initialize(&argc, argv);
    {
        // The inner block ends the match while the log still goes to quiet.
        Match match;
        if (match.Start())
            g_match = &match;
        else
            std::fprintf(stderr, "bench_net_snapshot: %s\n", match.error.c_str());
        benchmark::RunSpecifiedBenchmarks();
        g_match = nullptr;
    }
    benchmark::Shutdown();
    // Detaches the log before quiet goes out of scope.
    qlog::SetLogStream(nullptr);
    return 0;
}
