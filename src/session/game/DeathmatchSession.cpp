/*
 * Loads a deathmatch and its level, then keeps the match's rules and scores. Load reads the text
 * file into a DeathmatchFile and hands it to Apply, which loads the level before taking spawn
 * points and colours. SetRules belongs after that, because the built-in spawn points are tested
 * against the loaded level's ground. From then on DeathmatchTickEvent drives Tick; a machine with
 * a Server instance acts as host, respawning cars and raising the end flags, which Write and Read
 * carry to the clients.
 */
#include "session/game/DeathmatchSession.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/Log.h"
#include "app/TextHelpers.h"
#include "app/Timer.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "math/Matrix4.h"
#include "math/StableSort.h"
#include "platform/Files.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceTextLines.h"
#include "session/net/Server.h"
#include "world/BinaryLevelFile.h"
#include "world/LevelManager.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace {

constexpr const char* kNavigationMesh = "navMesh.mesh";

bool KeyIs(const char* line, const char* key) { return strncasecmp(line, key, std::strlen(key)) == 0; }

Space* WorldSpace()
{
    PhysicsWorld* world = PhysicsWorld::Instance();
    return world ? world->GetSpace() : nullptr;
}

double GameNow()
{
    const Timer* timer = Timer::Instance();
    return timer ? timer->GameTime() : 0.0;
}

// The players' cars in registry order; players whose car has not arrived yet are passed over.
std::vector<Vehicle*> PlayerCars()
{
    // Built anew at each call and holding plain pointers that own nothing. The cast gives null for
    // a missing entity as well as for one that is no Vehicle, so both are left out.
    std::vector<Vehicle*> cars;
    if (const PlayerManager* players = PlayerManager::Instance())
        for (const auto& [id, player] : players->GetPlayers())
            if (auto* car = dynamic_cast<Vehicle*>(player->GetEntity())) cars.push_back(car);
    return cars;
}

}  // namespace

// --- the file ---

void DeathmatchFile::Read(std::FILE* file, std::string_view name)
{
    RaceTextLines lines(file, name);
    std::string raw;
    while (lines.Next(raw)) {
        const char* line = SkipSpaces(raw.c_str());
        if (*line == '\0' || *line == '#') continue;
        const char* value = KeyValue(line);
        if (KeyIs(line, "MAP")) {
            const char* open = std::strchr(line, '"');
            const char* close = open ? std::strchr(open + 1, '"') : nullptr;
            if (!close) {
                // Half a name could name another level: none is taken.
                qlog::Printf("ERROR: %.*s: the MAP line has no closing quote; it names no level\n",
                             static_cast<int>(name.size()), name.data());
                continue;
            }
            map.assign(open + 1, close);
            hasMap = true;
        } else if (KeyIs(line, "SPAWNPOINTS")) {
            const int count = ReadTextInt(value);
            std::string entry;
            // A count of 0 or less reads nothing, and a count larger than the lines left ends when
            // NextCounted returns false. An overlong line still takes its place in the list, as a
            // default vector.
            bool tooLong = false;
            // Every announced line is a point, whatever it holds.
            for (int i = 0; i < count && lines.NextCounted(entry, tooLong); ++i)
                spawnPoints.push_back(tooLong ? Vector3{} : ReadTextVector(entry.c_str()));
        } else if (KeyIs(line, "COLORSPEED")) {
            // "COLORS" is also the beginning of "COLORSPEED", so this key has to be tested first.
            // The other way round, a speed line would wipe the keys and have its value taken as a
            // key count.
            colorSpeed = ReadTextFloat(value);
        } else if (KeyIs(line, "COLORS")) {
            hasColors = true;
            // A second COLORS block replaces the first, whereas several SPAWNPOINTS blocks add up.
            colorKeys.clear();
            ReadColorKeys(lines, ReadTextInt(value), colorKeys);
        }
    }
}

// --- the session ---

DeathmatchSession::DeathmatchSession() = default;

DeathmatchSession::~DeathmatchSession() { UnloadLevel(); }

bool DeathmatchSession::IsPlainName(std::string_view name)
{
    if (name.empty() || name.size() > MaxNameLength) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // isalnum is undefined for negative values, hence the unsigned copy. The limit of 128
        // keeps letters of the current locale out of file names.
        const auto u = static_cast<unsigned char>(c);
        return (u < 128 && std::isalnum(u)) || c == '_' || c == '-';
    });
}

const std::array<Vector3, 10>& DeathmatchSession::BuiltInSpawnPoints()
{
    static const std::array<Vector3, 10> points{{
        {-236.97067f, -9.141763f, 181.99741f},
        {-340.10999f, -21.965536f, 25.842710f},
        {-258.13751f, -21.873711f, -330.22345f},
        {-4.062428f, -15.720318f, -399.91025f},
        {337.00024f, 21.078976f, -239.80951f},
        {139.26024f, -8.883780f, -58.325432f},
        {-98.320946f, -13.002966f, -160.15508f},
        {-78.475365f, -41.722034f, 52.496651f},
        {-294.84235f, 10.621055f, 4.643287f},
        {-25.509983f, 59.485996f, -40.673195f},
    }};
    return points;
}

// Looks at each triangle from above, in x and z, and finds the point's three corner weights; when
// none is negative the point lies over the triangle, and the same weights blend the corner
// heights. With corners (0,0,0), (10,10,0) and (0,0,10) and a point at x 5, z 0, d is 100, the
// weights are 0.5, 0.5 and 0, and the height is 5. The whole level is scanned at every call.
std::optional<float> DeathmatchSession::GroundBelow(const BinaryLevelFile& level, const Vector3& p)
{
    std::optional<float> best;
    const auto& vertices = level.Vertices();
    for (const TriangleGroup& group : level.Groups())
        for (const FileTriangle& t : group.triangles) {
            if (t.index[0] >= vertices.size() || t.index[1] >= vertices.size() || t.index[2] >= vertices.size())
                continue;
            const Vector3& a = vertices[t.index[0]].position;
            const Vector3& b = vertices[t.index[1]].position;
            const Vector3& c = vertices[t.index[2]].position;
            const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            // Seen from above, an upright wall has no area: d is near 0 and cannot be divided by.
            if (std::fabs(d) < 1e-9f) continue;
            const float l1 = ((b.z - c.z) * (p.x - c.x) + (c.x - b.x) * (p.z - c.z)) / d;
            const float l2 = ((c.z - a.z) * (p.x - c.x) + (a.x - c.x) * (p.z - c.z)) / d;
            const float l3 = 1.0f - l1 - l2;
            // The small slack keeps a point on an edge shared by two triangles from being rounded
            // out of both.
            if (l1 < -1e-5f || l2 < -1e-5f || l3 < -1e-5f) continue;
            const float h = l1 * a.y + l2 * b.y + l3 * c.y;
            // Passes over ceilings and bridges above the point, yet still finds the ground for a
            // point sunk slightly into it: at y 10 a surface at 12 counts, one at 14 does not.
            if (h > p.y + GroundTolerance) continue;
            if (!best || h > *best) best = h;
        }
    return best;
}

bool DeathmatchSession::Load(std::string_view name)
{
    if (!IsPlainName(name)) {
        qlog::Printf("ERROR: {DeathmatchSession::Load} The deathmatch name \"%.*s\" is not a plain name; no file is read.\n",
                     static_cast<int>(std::min<std::size_t>(name.size(), MaxNameLength)), name.data());
        return false;
    }
    // Set before the file is looked for, so the new name stays even when Load then returns false.
    m_name = std::string(name);
    const std::string path = "data/levels/" + m_name + ".dth";
    if (!platform::IsRegularFile(path)) return false;
    std::FILE* file = platform::OpenFile(path, "r");
    if (!file) return false;
    DeathmatchFile contents;
    contents.Read(file, path);
    std::fclose(file);
    return Apply(contents);
}

bool DeathmatchSession::Apply(const DeathmatchFile& file)
{
    // The level comes first: if it fails, spawn points and colours stay as they were.
    if (file.hasMap && !LoadLevel(file.map)) return false;
    m_spawnPoints.insert(m_spawnPoints.end(), file.spawnPoints.begin(), file.spawnPoints.end());
    if (file.hasColors) {
        // Clear drops the built-in day and night and also sets the speed to 0, so the file's speed
        // must be applied after it.
        m_colors.Clear();
        for (const ColorKey& key : file.colorKeys) m_colors.AddKey(key);
    }
    if (file.colorSpeed != 0.0f) m_colors.SetSpeed(file.colorSpeed);
    return true;
}

bool DeathmatchSession::LoadLevel(const std::string& levelName)
{
    LevelManager* levels = LevelManager::Instance();
    if (!levels || !levels->Load(levelName)) {
        qlog::Write("***LoadLevel failed***\n");
        return false;
    }
    // The old meshes go only once the new level is in; a failed load returns above with them and
    // m_levelLoaded untouched. A collision mesh that cannot be built is logged, but the level
    // still counts as loaded.
    m_levelMesh.Destroy();
    if (Space* space = WorldSpace()) {
        if (!m_levelMesh.BuildFromLevel(space, levels->GetFile()))
            qlog::Printf("ERROR: {DeathmatchSession::LoadLevel} The level \"%s\" has no collision mesh\n",
                         levelName.c_str());
    } else {
        qlog::Printf("ERROR: {DeathmatchSession::LoadLevel} No physics world: the level \"%s\" has no collision mesh\n",
                     levelName.c_str());
    }
    m_navGeom.Destroy();
    // The navigation mesh is optional: without it LoadLevel still succeeds.
    if (m_navMesh.Load(kNavigationMesh)) {
        if (Space* space = WorldSpace()) m_navGeom.BuildFromNavMesh(space, m_navMesh);
    }
    m_levelLoaded = true;
    return true;
}

// Releases only what the session built itself. The spawn points, scores and colours remain.
void DeathmatchSession::UnloadLevel()
{
    m_navGeom.Destroy();
    m_navMesh.Clear();
    m_levelMesh.Destroy();
    m_levelLoaded = false;
}

// With ground at 10, a point at 12 is raised to 14, one at 20 stays where it is, and one at 45 is
// refused because it hangs 35 above.
std::optional<Vector3> DeathmatchSession::StandingSpawnPoint(const BinaryLevelFile& level, const Vector3& point)
{
    const std::optional<float> h = GroundBelow(level, point);
    if (!h || point.y - *h > MaxHeightAboveGround) return std::nullopt;
    return Vector3{point.x, std::max(point.y, *h + StandingHeight), point.z};
}

// The spawn points are appended to, not replaced, so a second call would add the built-in ones
// again. The start time is not set here; Tick's time limit counts from what SetStartTime was
// given.
void DeathmatchSession::SetRules(int fragLimit, int timeLimitMs)
{
    m_fragLimit = fragLimit;
    m_timeLimit = timeLimitMs;
    AddDefaultSpawnPoints();
    m_roundOver = false;
    m_fragLimitReached = false;
}

void DeathmatchSession::AddDefaultSpawnPoints()
{
    const LevelManager* levels = LevelManager::Instance();
    const bool ground = m_levelLoaded && levels;
    for (const Vector3& point : BuiltInSpawnPoints()) {
        if (!ground) {
            m_spawnPoints.push_back(point);
        } else if (const std::optional<Vector3> standing = StandingSpawnPoint(levels->GetFile(), point)) {
            m_spawnPoints.push_back(*standing);
        }
    }
    // Points from the match file count too, so the fallback comes in only when neither source gave
    // one.
    if (m_spawnPoints.empty()) {
        // A level that none of them stands on: the cars come in where every car first appears.
        qlog::Write("WARNING: {DeathmatchSession} No spawn point stands on this level; the cars come in above it.\n");
        m_spawnPoints.push_back(Vehicle::FirstAppearance);
    }
}

void DeathmatchSession::SpawnAtRandomPoint(Vehicle& vehicle)
{
    if (m_spawnPoints.empty()) return;
    // Nothing checks whether the point is taken, so two cars may be given the same one.
    const Vector3& point = m_spawnPoints[static_cast<std::size_t>(std::rand()) % m_spawnPoints.size()];
    vehicle.Teleport(point, Matrix4{});
    vehicle.Respawn();
}

void DeathmatchSession::Tick()
{
    const bool host = Server::Instance() != nullptr;
    // Remembered before anything can raise a flag, so that the final snapshot goes out only on the
    // tick in which the match ends.
    const bool wasOver = m_roundOver || m_fragLimitReached;
    if (host)
        for (Vehicle* car : PlayerCars()) {
            // Read before the respawn, which moves the car; the suicide test below needs the
            // height it fell to.
            const float y = car->ChassisPosition().y;
            if (car->IsAlive() && !(y < FallHeight)) continue;
            SpawnAtRandomPoint(*car);
            // Only a fall counts as a suicide here; a dead car that is still above FallHeight is
            // put back without one. The count is held at 127, the most an int8 can carry.
            if (y < FallHeight) car->SetSuicides(static_cast<std::int8_t>(std::min(127, car->GetSuicides() + 1)));
        }
    UpdateScores();
    // With a start at 1000 and a limit of 600000, the first tick after 601000 ends the match. Tick
    // never clears the flag again.
    if (host && GameNow() - m_startTime > double(m_timeLimit)) m_roundOver = true;
    // The end travels in a snapshot of its own, sent reliably: the match over clears the regular
    // snapshots' timer before their next send.
    if (host && !wasOver && (m_roundOver || m_fragLimitReached)) Server::Instance()->SendFinalWorldState();
}

void DeathmatchSession::UpdateScores()
{
    m_scores.clear();
    for (Vehicle* car : PlayerCars()) m_scores.push_back({car, car->GetFrags()});
    // A stable sort keeps cars with equal frags in registry order, so they do not swap places from
    // one tick to the next. The leader is then in front, and testing that one entry settles the
    // frag limit.
    StableSort(m_scores, [](const ScoreEntry& a, const ScoreEntry& b) { return a.frags > b.frags; });
    if (Server::Instance() && !m_scores.empty() && m_scores.front().frags >= m_fragLimit) m_fragLimitReached = true;
}

// Cars with equal frags share the best place among them: frags of 5, 3, 3 and 1 give places 1, 2,
// 2 and 4. The answer is as old as the last UpdateScores, and a car not in that list gets 0.
int DeathmatchSession::GetPlace(const Vehicle* vehicle) const
{
    for (std::size_t i = 0; i < m_scores.size(); ++i) {
        if (m_scores[i].vehicle != vehicle) continue;
        std::size_t first = i;
        while (first > 0 && m_scores[first - 1].frags == m_scores[i].frags) --first;
        return static_cast<int>(first) + 1;
    }
    return 0;
}

// Read takes the two bytes in this same order, so both must change together.
void DeathmatchSession::Write(ByteStreamWriter& writer)
{
    writer.WriteUInt8(m_roundOver ? 1 : 0);
    writer.WriteUInt8(m_fragLimitReached ? 1 : 0);
}

void DeathmatchSession::Read(ByteStreamReader& reader)
{
    // Both bytes are read before either flag is touched, so a message that ends early changes
    // nothing.
    std::uint8_t over = 0, reached = 0;
    if (!reader.ReadUInt8(over) || !reader.ReadUInt8(reached)) return;
    m_roundOver = over == 1;
    m_fragLimitReached = reached == 1;
}

void DeathmatchTickEvent::HandleEvent()
{
    // An event that runs when there is no session does nothing.
    if (DeathmatchSession* session = DeathmatchSession::Instance()) session->Tick();
}

void RespawnAllEvent::HandleEvent()
{
    DeathmatchSession* session = DeathmatchSession::Instance();
    if (!session) return;
    for (Vehicle* car : PlayerCars()) session->SpawnAtRandomPoint(*car);
}
