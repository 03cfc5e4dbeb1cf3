#include "QuickRaceGame.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "app/EventManager.h"
#include "app/ScreenHooks.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "render/Font.h"
#include "render/GraphicsDevice.h"
#include "session/game/PlayerManager.h"
#include "session/game/QuickRaceState.h"
#include "session/game/RaceLevel.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"
#include "ui/Desktop.h"
#include "ui/WidgetFactory.h"
#include "ui/screens/MenuHooks.h"
#include "session/game/HudStateManager.h"
#include "session/game/HudSubStates.h"
#include "support/Screenshot.h"
#include "world/BinaryLevelFile.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"
#include "world/Vehicle.h"

namespace racetest {

namespace fs = std::filesystem;

void QuickRaceGame::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display (DISPLAY is not set)";
    platform::SetClockSource([this] { return m_clock; });
    m_dir = std::make_unique<testsupport::RunDirectory>();
    m_oldDir = fs::current_path();
    fs::current_path(m_dir->Path());

    m_app = std::make_unique<Application>();
    ASSERT_TRUE(m_app->Init()) << m_app->StartupFailureText();
    if (!gui::Desktop::Instance()) {
        m_desktop = std::make_unique<gui::Desktop>();
        m_desktop->Init(640, 480);
    }
    gui::WidgetFactory::RegisterAll();
    // What the main loop sets up before its first frame.
    m_font = std::make_unique<Font>("Verdana", 10, Font::kBold);
    m_font->BuildGlyphTexture(GraphicsDevice::Instance()->GetDevice());
    m_font->CreateDrawResources();
    DefaultFont = m_font.get();
    Timer::Instance()->SetRunning(true);

    // The menus' own hooks, watched.
    ScreenHooks::returnToFreeMode = [this](const std::string& level, const RaceResults& results) {
        m_resultsLevel = level;
        m_results = results;
        gui::ReturnToFreeMode(level, results);
    };
    ScreenHooks::openPauseMenu = [this](GameState* owner) {
        m_pauseOwners.push_back(owner);
        gui::OpenPauseMenu(owner);
    };
}

void QuickRaceGame::TearDown()
{
    ScreenHooks::returnToFreeMode = nullptr;
    ScreenHooks::openPauseMenu = nullptr;
    if (m_app) {
        // The state exits as at shut-down, then the windows it left go.
        m_app->GetStateManager().ChangeState(nullptr);
        if (gui::Desktop* desktop = gui::Desktop::Instance()) desktop->PopAll(false);
        if (EventManager* events = EventManager::Instance()) events->Dispatch();
    }
    m_desktop.reset();
    DefaultFont = nullptr;
    m_font.reset();
    m_app.reset();
    platform::ResetClockSource();
    if (!m_oldDir.empty()) fs::current_path(m_oldDir);
    m_dir.reset();
}

void QuickRaceGame::WriteRace(const std::string& name, const std::string& text)
{
    std::ofstream(m_dir->Path() / "data" / "levels" / (name + ".lvl")) << text;
}

std::string QuickRaceGame::TestRaceWithLaps(int laps) const
{
    std::ifstream in(fs::path(QOR_SOURCE_DIR) / "data" / "levels" / "test.lvl");
    std::stringstream ss;
    ss << in.rdbuf();
    return std::regex_replace(ss.str(), std::regex("LAPS [0-9]+"), "LAPS " + std::to_string(laps));
}

void QuickRaceGame::StartQuickRace(const std::string& level)
{
    PlayerManager::Instance()->Init();
    EntityManager::Instance()->Init();
    ASSERT_TRUE(NetworkManager::Instance()->SetPort(0));
    auto* server = new Server();
    ASSERT_TRUE(server->Init());
    server->SetMaxPlayers(4);
    server->SetServerName("QOR Single Player Race Server");
    ASSERT_TRUE(server->Start());
    m_app->GetStateManager().ChangeState(new QuickRaceState(level));
    Frame();
}

void QuickRaceGame::Frame(std::uint32_t bits, const std::vector<std::pair<std::uint8_t, bool>>& keys,
                          const std::vector<std::uint8_t>& actions)
{
    m_clock += FrameMs;
    platform::Message msg;
    if (platform::PeekMessage(msg) && msg.type != platform::Msg::Quit) platform::DispatchMessage(msg);
    Timer::Instance()->Update();
    EventManager::Instance()->Dispatch();
    InputManager* input = InputManager::Instance();
    input->Poll();
    input->ReadBuffered();
    for (const auto& [code, pressed] : keys)
        input->GetKeyEvents().push_back(KeyEvent{code, std::uint8_t(pressed ? kKeyFlagPressed : 0)});
    for (std::uint8_t a : actions) input->GetActionQueue().push_back(a);
    for (int i = 0; i < kActionCount; ++i) input->GetActionStates()[i] = (bits >> i) & 1u;
    if (m_app->GetActionFreeze()) {
        input->GetActionQueue().clear();
        for (int i = 0; i < kActionCount; ++i) input->GetActionStates()[i] = 0;
    }
    if (m_app->GetMouseFreeze()) input->SetMouseMove(0.0f, 0.0f);
    m_app->GetStateManager().Update();
}

void QuickRaceGame::Press(std::uint8_t scanCode)
{
    Frame(0, {{scanCode, true}});
    Frame(0, {{scanCode, false}});
}

bool QuickRaceGame::RunUntil(const std::function<bool()>& done, int maxFrames,
                             const std::function<std::uint32_t()>& bits)
{
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Frame(bits ? bits() : 0);
    }
    return done();
}

bool QuickRaceGame::ReachTheRace()
{
    // The help that opens over the start is closed as a player closes it.
    Frame();
    Press(28);
    return RunUntil([this] {
        const QuickRaceState* race = Race();
        return race && race->GetHudStates() && dynamic_cast<RaceHudState*>(race->GetHudStates()->Current());
    }, 300);
}

QuickRaceState* QuickRaceGame::Race() const
{
    return dynamic_cast<QuickRaceState*>(m_app->GetStateManager().Current());
}

Vehicle* QuickRaceGame::LocalCar() const
{
    const PlayerManager* players = PlayerManager::Instance();
    return players ? dynamic_cast<Vehicle*>(players->GetLocalVehicle()) : nullptr;
}

std::string QuickRaceGame::Shot(const std::string& name) const
{
    return testsupport::SaveScreenshot(*GraphicsDevice::Instance(), name);
}

std::string QuickRaceGame::Log() const { return m_dir->ReadFile("qorout.txt"); }

std::uint32_t QuickRaceGame::SteerToNextCheckpoint()
{
    Vehicle* car = LocalCar();
    const RaceLevel* race = RaceLevel::Instance();
    if (!car || !race) return 0;
    const Vector3 pos = car->ChassisPosition();
    auto flatTo = [&](const Vector3& target, float& distance) {
        Vector3 to = target - pos;
        to.y = 0.0f;
        distance = to.Length();
        return distance > 0.001f ? to * (1.0f / distance) : to;
    };
    if (m_road.empty()) {
        // The road's triangles, seen from above: where the driver may go.
        const BinaryLevelFile& level = LevelManager::Instance()->GetFile();
        for (std::size_t g = 0; g < level.Groups().size(); ++g) {
            if (g >= level.Materials().size() || level.Materials()[g].TextureName() != "LevelRoad.png") continue;
            for (const FileTriangle& t : level.Groups()[g].triangles)
                for (int k = 0; k < 3; ++k) m_road.push_back(level.Vertices()[t.index[k]].position);
        }
    }
    auto onRoad = [&](float x, float z) {
        for (std::size_t k = 0; k + 2 < m_road.size(); k += 3) {
            const Vector3& a = m_road[k];
            const Vector3& b = m_road[k + 1];
            const Vector3& c = m_road[k + 2];
            const float d1 = (x - b.x) * (a.z - b.z) - (a.x - b.x) * (z - b.z);
            const float d2 = (x - c.x) * (b.z - c.z) - (b.x - c.x) * (z - c.z);
            const float d3 = (x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z);
            const bool neg = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
            const bool posv = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
            if (!(neg && posv)) return true;
        }
        return false;
    };
    Vector3 f = car->GetDirection();
    f.y = 0.0f;
    if (f.LengthSquared() > 1e-6f) f.Normalize();
    float distance = 0.0f;
    const Vector3 gate = race->GetCheckpointPosition(car->GetNextCheckpoint());
    Vector3 to = flatTo(gate, distance);
    // Short of the gate, the driver looks along a fan of headings and takes the one nearest the
    // gate whose way ahead stays on the road, so the line follows the bends rather than cutting
    // across the grass.
    // The other cars are in the way as much as the grass is.
    std::vector<Vector3> others;
    for (Vehicle* other : RaceLevel::PlayerVehicles())
        if (other != car) others.push_back(other->ChassisPosition());
    if (distance > 15.0f) {
        float best = -2.0f;
        Vector3 chosen = to;
        for (int step = -14; step <= 14; ++step) {
            const float a = float(step) * 0.0872665f;
            const Vector3 dir{f.x * std::cos(a) + f.z * std::sin(a), 0.0f, f.z * std::cos(a) - f.x * std::sin(a)};
            const float score = Dot(dir, to);
            if (score <= best) continue;
            bool clear = true;
            // Every few units along the way, so no strip of grass or barrier between two arms of
            // a hairpin passes for road.
            for (float reach = 4.0f; reach <= 30.0f; reach += 3.0f) {
                // Past the gate the road may turn away; only the way to it counts.
                if (reach > distance + 5.0f) break;
                const float x = pos.x + dir.x * reach, z = pos.z + dir.z * reach;
                clear = clear && onRoad(x, z);
                for (const Vector3& o : others)
                    clear = clear && (o.x - x) * (o.x - x) + (o.z - z) * (o.z - z) > 9.0f * 9.0f;
            }
            if (clear) {
                best = score;
                chosen = dir;
            }
        }
        to = chosen;
    }
    const Vector3 right{f.z, 0.0f, -f.x};
    const float side = Dot(right, to);
    const float ahead = Dot(f, to);
    const float speed = car->GetVelocity().Length();

    // A car on its roof or in a ditch with no gate for 20 s is fetched back to its last gate as
    // the race fetches back a fallen car; the driver goes on from there.
    if (car->GetNextCheckpoint() != m_lastGate || car->GetLapsCompleted() != m_lastLaps) {
        m_lastGate = car->GetNextCheckpoint();
        m_lastLaps = car->GetLapsCompleted();
        m_framesSinceGate = 0;
    }
    m_upsideDownFrames = car->GetUp().y < 0.3f ? m_upsideDownFrames + 1 : 0;
    if (car->IsAlive() && (m_upsideDownFrames > 120 || ++m_framesSinceGate > int(20000 / FrameMs))) {
        std::cout << "[ driver ] fetched back from " << pos.x << ", " << pos.y << ", " << pos.z << " on the way to gate "
                  << car->GetNextCheckpoint() << std::endl;
        RaceLevel::Instance()->RespawnVehicle(*car, -1);
        m_upsideDownFrames = 0;
        m_framesSinceGate = 0;
        m_reverseFrames = 0;
        return 0;
    }

    std::uint32_t bits = 0;
    if (m_reverseFrames > 0) {
        // Backing off whatever it ran into, wheels turned the other way.
        --m_reverseFrames;
        bits |= 1u << ActionReverse;
        bits |= 1u << (side > 0.0f ? ActionTurnLeft : ActionTurnRight);
        return bits;
    }
    if (speed < 2.0f && car->IsAlive()) {
        if (++m_stuckFrames > 75) {
            m_stuckFrames = 0;
            m_reverseFrames = 50;
            std::cout << "[ driver ] stuck at " << pos.x << ", " << pos.y << ", " << pos.z << " on the way to gate "
                      << car->GetNextCheckpoint() << std::endl;
        }
    } else {
        m_stuckFrames = 0;
    }

    // Tipping over: hands off until it settles back on its wheels.
    if (car->GetUp().y < 0.85f) return bits;
    // The keys steer at full lock or not at all: a share of the frames gives a gentler turn, and
    // the faster the car, the smaller the share for the same error.
    const bool behind = ahead < 0.0f;
    const float gain = 6.0f / (1.0f + speed / 15.0f);
    const float most = speed > 40.0f ? 0.5f : 1.0f;
    const float duty = behind ? most : std::min(most, std::fabs(side) * gain);
    m_steerPhase += duty;
    bool steering = false;
    if (m_steerPhase >= 1.0f) {
        m_steerPhase -= 1.0f;
        bits |= 1u << (side >= 0.0f ? ActionTurnRight : ActionTurnLeft);
        steering = true;
    }
    // A target speed for how far off the line the gate is: fast on the straights, slow in bends.
    // Braking hard with the wheels turned at speed rolls the car, so it brakes only straight.
    const float wanted = ahead > 0.97f ? 60.0f : (ahead > 0.85f ? 36.0f : 20.0f);
    if (speed > wanted + 10.0f && !steering) bits |= 1u << ActionBrake;
    else if (speed < wanted) bits |= 1u << ActionAccelerate;
    return bits;
}

}  // namespace racetest
