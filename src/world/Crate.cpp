/*
 * Runs pickups that bob and turn, vanish when touched and may return after a countdown. A crate
 * first takes its settings from CratePrototypes::Apply, then Spawn makes its model and geom;
 * MakeReceived follows that order for a crate read from a stream. m_active links the rest: Touch
 * clears it and calls the pickup routine, which starts the countdown, and UpdateAt sets it again
 * when the time is up. On the host a touch by a vehicle also draws a number below 100, which
 * AmmunitionFor or ItemFor turns into the gift.
 */
#include "world/Crate.h"

#include "app/Log.h"
#include "app/Timer.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "render/EmissionParams.h"
#include "render/FileRecords.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ParticleSystem.h"
#include "render/ScrapEmitter.h"
#include "render/SparkEmitter.h"
#include "session/net/Server.h"
#include "world/CreateGeomForModel.h"
#include "world/EntityManager.h"
#include "world/ItemDef.h"
#include "world/Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

Crate::RandomDraw& TheDraw()
{
    // Built on first use and shared by all crates; while it is empty, Draw100 falls back to
    // std::rand.
    static Crate::RandomDraw draw;
    return draw;
}

// Takes the emitter over, fills in its parameters and hands it back, so the caller can still
// adjust it before adding it to the particle system.
std::unique_ptr<DirectedEmitter> Burst(std::unique_ptr<DirectedEmitter> emitter, const Vector3& at, float spread,
                                       float speedMin, float speedRange, float life, float interval, float lifetime)
{
    EmissionParams* p = emitter->GetParams();
    p->position = at;
    p->direction = UnitY;
    p->localDirection = UnitY;
    p->spread = spread;
    p->speedMin = speedMin;
    p->speedRange = speedRange;
    p->lifeMin = life;
    emitter->SetInterval(interval);
    emitter->SetLifetime(lifetime);
    return emitter;
}

}  // namespace

Crate::Crate() : BEntity(TypeCrate)
{
    m_direction = UnitX;
    m_up = UnitY;
}

Crate::~Crate() = default;

// Copies settings only. Position, model, geom, active state and the running countdown stay the
// crate's own.
void Crate::CopyPrototype(const Crate& prototype)
{
    m_kind = prototype.m_kind;
    m_respawnTime = prototype.m_respawnTime;
    m_respawns = prototype.m_respawns;
    m_modelName = prototype.m_modelName;
    m_respawnRoutine = prototype.m_respawnRoutine;
    m_pickupRoutine = prototype.m_pickupRoutine;
}

// Needs the model name, so a prototype has to be applied first. The crate becomes active only at
// the end, so a failure on a new crate leaves it unable to be touched or drawn.
bool Crate::Spawn()
{
    SetType(TypeCrate);
    if (!LoadModel(m_modelName)) {
        qlog::Write("Failed to load model\n");
        return false;
    }
    // The matrix must be current before the geom takes its rotation from it.
    UpdateMatrix();
    BoundingVolume volume;
    std::unique_ptr<Geom> geom = CreateGeomForModel(m_model.get(), volume);
    if (!geom) {
        qlog::Write("Failed to create geom\n");
        return false;
    }
    geom->SetData(GeomSensor, this);
    geom->SetPosition(m_position);
    geom->SetRotation(m_matrix);
    geom->SetCollisionBits(CatCrate, MaskCrate);
    SetGeom(std::move(geom));
    m_active = true;
    return true;
}

Vector3 Crate::BobbedPosition(double gameTime) const
{
    // The bob is added to the resting position and never stored in it, so the crate cannot drift;
    // it stays within BobHeight above and below.
    return m_position + Vector3{0.0f, BobHeight * static_cast<float>(std::sin(gameTime * SpinRate)), 0.0f};
}

void Crate::Update()
{
    const Timer* timer = Timer::Instance();
    // Without a timer both values are zero, so the crate holds still and no respawn time passes.
    UpdateAt(timer ? timer->GameTime() : 0.0, timer ? static_cast<float>(timer->GameDelta()) : 0.0f);
}

void Crate::UpdateAt(double gameTime, float frameMs)
{
    // A time that is not finite would turn the direction and the geom's position into NaN through
    // the sine and cosine.
    m_gameTime = std::isfinite(gameTime) ? gameTime : 0.0;
    // The angle comes from the clock and is not summed per frame, so crates turn in step at any
    // frame rate. The bob uses the same angle, which makes one bob per turn.
    const double angle = m_gameTime * SpinRate;
    SetDirection({static_cast<float>(std::cos(angle)), 0.0f, static_cast<float>(std::sin(angle))});
    SetUp(UnitY);
    UpdateMatrix();
    if (m_geom) {
        m_geom->SetPosition(BobbedPosition(m_gameTime));
        m_geom->SetRotation(m_matrix);
    }
    if (!m_respawns || m_active) return;
    // Only the game clock brings a crate back: paused, it stays away.
    m_respawnTimer -= std::isfinite(frameMs) && frameMs > 0.0f ? frameMs : 0.0f;
    // At 16 ms a frame, a wait of 5000 ms ends on the 313th update.
    if (m_respawnTimer > 0.0f) return;
    m_active = true;
    m_respawnTimer = m_respawnTime;
    if (m_respawnRoutine) m_respawnRoutine(*this);
}

void Crate::Touch(NetObject* other, const Vector3&, const Vector3&)
{
    // One pickup per appearance: the other shapes of the same car, touching in the same step,
    // find it gone.
    if (!other || m_kind == KindPlain || !m_active) return;
    // Something other than a vehicle gets no gift, but still uses up the crate below.
    auto* vehicle = other->GetType() == TypeVehicle ? dynamic_cast<Vehicle*>(other) : nullptr;
    if (m_kind == KindAmmunition) qlog::Write("Offense Spawn Touch.\n");
    else if (m_kind == KindItem) qlog::Write("Defence Spawn Touch\n");
    // Clients run the same contacts: only the host gives, and its car records carry the gifts.
    if (vehicle && Server::Instance()) GiveTo(*vehicle);
    // This part runs on clients too, so the crate disappears there without waiting for the host.
    m_active = false;
    if (m_geom) m_geom->Disable();
    if (m_pickupRoutine) m_pickupRoutine(*this);
}

void Crate::GiveTo(Vehicle& vehicle)
{
    // One draw decides the gift, and the kind only selects which table reads it.
    const int r = Draw100();
    if (m_kind == KindAmmunition) {
        const AmmunitionDraw gift = AmmunitionFor(r);
        if (gift.slot >= 0) GiveAmmo(vehicle, gift.slot, gift.amount);
    } else if (m_kind == KindItem) {
        GiveItem(vehicle, ItemFor(r), 1);
    }
}

void Crate::Draw()
{
    const Model* model = m_model ? m_model->Get() : nullptr;
    if (!m_active || !model) return;
    // Uses the time kept by the last UpdateAt, so the picture and the geom share one pose.
    model->DrawOriented(BobbedPosition(m_gameTime), m_up, m_direction);
}

void Crate::Release()
{
    // The entity manager does the deleting, so a caller must treat the crate as gone after this.
    if (EntityManager* manager = EntityManager::Instance()) manager->Delete(this);
}

void Crate::CopyFrom(BEntity& other)
{
    // Only the position is taken over. It must be read first, because the other entity is not to
    // be used once released.
    SetPosition(other.GetPosition());
    other.Release();
}

void Crate::Write(ByteStreamWriter& writer)
{
    BEntity::Write(writer);
    WriteVector3(writer, m_position);
    writer.WriteUInt8(static_cast<std::uint8_t>(m_kind & 0xFF));
}

void Crate::Read(ByteStreamReader& reader)
{
    BEntity::Read(reader);
    Vector3 position;
    std::uint8_t kind = 0;
    // Values go into locals first, so a refused record leaves the crate's position and kind as
    // they were.
    if (!ReadVector3(reader, position) || !reader.ReadUInt8(kind)) {
        reader.SetFailed();
        return;
    }
    if (kind > KindItem || !IsSanePosition(position)) {
        qlog::Printf("ERROR: Crate::Read refused a crate record of kind %u\n", unsigned(kind));
        reader.SetFailed();
        return;
    }
    m_position = position;
    m_kind = kind;
}

BEntity* Crate::MakeReceived(ByteStreamReader& reader)
{
    EntityManager* manager = EntityManager::Instance();
    Crate* crate = manager ? manager->NewCrate() : nullptr;
    if (!crate) {
        qlog::Write("Failed to allocate spawn\n");
        reader.SetFailed();
        return nullptr;
    }
    crate->Read(reader);
    if (!reader.Ok()) {
        crate->Release();
        return nullptr;
    }
    // The kind doubles as the prototype's row index, so the rows must stay in the order of the
    // kind values. A failure here leaves the reader good, since the record itself was read whole.
    if (!CratePrototypes::Apply(*crate, crate->GetKind()) || !crate->Spawn()) {
        qlog::Write("Failed to init spawn;\n");
        crate->Release();
        return nullptr;
    }
    return crate;
}

void Crate::SetRandomDraw(RandomDraw draw) { TheDraw() = std::move(draw); }

int Crate::Draw100()
{
    const int r = TheDraw() ? TheDraw()() : std::rand() % 100;
    // Brings a custom draw into 0 to 99 as well: 250 becomes 50 and -3 becomes 0.
    return r < 0 ? 0 : r % 100;
}

void Crate::RespawnRoutine(Crate& crate)
{
    if (ParticleSystem* particles = ParticleSystem::Instance())
        particles->AddEmitter(Burst(std::make_unique<SparkEmitter>(), crate.GetPosition(), 1.0f, 0.1f, 0.0005f, 250.0f,
                                    15.0f, 1000.0f));
    if (crate.m_geom) crate.m_geom->SetCollisionBits(CatCrate, MaskCrate);
}

void Crate::PickupRoutine(Crate& crate)
{
    if (ParticleSystem* particles = ParticleSystem::Instance()) {
        auto scrap = Burst(std::make_unique<ScrapEmitter>(), crate.GetPosition(), 10.0f, 0.05f, 0.0005f, 500.0f, 1.0f,
                           50.0f);
        scrap->GetParams()->sizeMin = 4.0f;
        particles->AddEmitter(std::move(scrap));
    }
    // Starts the countdown that UpdateAt runs down. It stands outside the particle test, so crates
    // return even when no particle system exists.
    crate.m_respawnTimer = crate.m_respawnTime;
}

// --- the prototypes -----------------------------------------------------------------------------

const Crate* CratePrototypes::Row(std::int32_t index)
{
    // The rows are real crates used only as holders of settings; they are built once, on the first
    // call, and never spawned.
    struct Rows {
        std::array<Crate, Count> rows;
        Rows()
        {
            const char* names[Count] = {"crate", "RedCrate", "BlueCrate", ""};
            const std::int32_t kinds[Count] = {Crate::KindPlain, Crate::KindAmmunition, Crate::KindItem,
                                               Crate::KindPlain};
            for (std::size_t i = 0; i < Count; ++i) {
                Crate& row = rows[i];
                row.m_modelName = names[i];
                row.m_kind = kinds[i];
                // Only the ammunition and item rows come back, 5000 ms after a pickup.
                row.m_respawns = i == 1 || i == 2;
                row.m_respawnTime = row.m_respawns ? 5000.0f : 0.0f;
                row.m_respawnRoutine = Crate::RespawnRoutine;
                row.m_pickupRoutine = Crate::PickupRoutine;
            }
        }
    };
    static const Rows table;
    return index >= 0 && index < static_cast<std::int32_t>(Count) ? &table.rows[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}

bool CratePrototypes::Apply(Crate& crate, std::int32_t index)
{
    const Crate* row = Row(index);
    // An index outside the table leaves the crate unchanged.
    if (!row) return false;
    crate.CopyPrototype(*row);
    return true;
}

// --- the pickups --------------------------------------------------------------------------------

AmmunitionDraw AmmunitionFor(int draw)
{
    // Each slot covers 12 draws: 30 is below 36 but not below 24, so it gives slot 2 and 25
    // rounds. Draws 96 to 99 match no slot and return the default value, and GiveTo skips any gift
    // whose slot is negative.
    for (int i = 0; i < 8; ++i)
        if (12 * (i + 1) > draw) return {i, i == 0 ? 100 : (i == 7 ? 1 : 25)};
    return {};
}

int ItemFor(int draw)
{
    // Each item covers 20 draws, so 57 gives item 2. The return after the loop serves only draws
    // of 100 or more.
    for (int i = 0; i < 5; ++i)
        if (20 * (i + 1) > draw) return i;
    return 4;
}

const char* AmmunitionName(int slot)
{
    switch (slot) {
    case 0: return "Bullets";
    case 1: return "Rockets";
    case 2: return "Stingers";
    case 3: return "Mortors";
    case 4: return "Homing Rockets";
    case 5: return "Grenades";
    case 6: return "Proxy Mines";
    default: return "Unknown";
    }
}

namespace {

void TellPickup(int amount, const char* name)
{
    char message[EntityManager::MaxMessageLength + 1];
    // The amount is shown as 16 unsigned bits, so -1 would read +65535. A name too long for the
    // buffer is cut off.
    std::snprintf(message, sizeof message, "+%d %s", static_cast<int>(static_cast<std::uint16_t>(amount)), name);
    if (EntityManager* entities = EntityManager::Instance()) entities->SetMessage(message);
    qlog::Write(message);
    qlog::Write("\n");
}

}  // namespace

void GiveAmmo(Vehicle& vehicle, int slot, int amount)
{
    vehicle.AddAmmunition(slot, amount);
    TellPickup(amount, AmmunitionName(slot));
}

void GiveItem(Vehicle& vehicle, int id, int amount)
{
    // Ids outside 0 to 254 are all stored as 255. The item replaces the current one, and the
    // amount appears only in the message.
    vehicle.GetItemManager().SetCurrentItem(static_cast<std::uint8_t>(id >= 0 && id < 255 ? id : 255));
    TellPickup(amount, ItemName(id));
}
