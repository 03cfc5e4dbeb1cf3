#pragma once

#include "world/BEntity.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class Vehicle;

// A power-up box: a red crate gives a car a random kind of ammunition, a blue crate a random
// item. It floats and spins in place, vanishes when anything touches it, and comes back on the
// game clock. Whichever process runs the contact decides the pickup; only the host gives the
// amounts, which the car's records then carry to the clients.
class Crate : public BEntity {
public:
    enum Kind : std::int32_t { KindPlain = 0, KindAmmunition = 1, KindItem = 2 };
    // How far the crate bobs above and below its place, and how fast it spins and bobs (radians
    // per game millisecond).
    static constexpr float BobHeight = 1.1f;
    static constexpr float SpinRate = 0.0025f;

    using Routine = void (*)(Crate& crate);
    // A number from 0 to 99 that picks what a crate gives.
    using RandomDraw = std::function<int()>;

    Crate();
    ~Crate() override;

    // Takes kind, respawn time, respawn flag, model name and routines from a prototype row.
    void CopyPrototype(const Crate& prototype);

    // The model and the sensor geom at the crate's place. False (logged) when either cannot be
    // made.
    bool Spawn() override;
    // Host and clients alike: the spin, the bob, the count down to the crate's return.
    void Update() override;
    void UpdateRemote() override { Update(); }
    // The same at a game time with a frame time (milliseconds).
    void UpdateAt(double gameTime, float frameMs);
    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;
    // Crates do not move: the direction they face.
    Vector3 GetVelocity() const override { return GetDirection(); }
    void Draw() override;
    void Release() override;
    void CopyFrom(BEntity& other) override;
    void Cleanup() override {}

    // The crate record: position and kind. A kind that is no crate kind is refused: logged, the
    // reader failed, the crate unchanged.
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    // A network client's own copy of a crate the host's message carries: allocated, its record
    // read, filled from the prototype row of its kind and spawned. Null when that fails (logged,
    // anything allocated released; an unreadable record leaves the reader failed).
    static BEntity* MakeReceived(ByteStreamReader& reader);

    std::int32_t GetKind() const { return m_kind; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    bool IsActive() const { return m_active; }
    bool Respawns() const { return m_respawns; }
    float GetRespawnTime() const { return m_respawnTime; }
    float GetRespawnTimer() const { return m_respawnTimer; }
    const std::string& GetModelName() const { return m_modelName; }
    // Where the crate floats now (its place raised by the bob).
    Vector3 BobbedPosition(double gameTime) const;

    // The draw behind every pickup: rand() % 100 unless a test gives another.
    static void SetRandomDraw(RandomDraw draw);
    static int Draw100();

    // The burst of sparks as the crate comes back, then its geom taken into the tests again.
    static void RespawnRoutine(Crate& crate);
    // The burst of scrap as it goes, then the count down starts.
    static void PickupRoutine(Crate& crate);

private:
    friend class CratePrototypes;
    void GiveTo(Vehicle& vehicle);

    std::int32_t m_kind = KindPlain;
    float m_respawnTime = 0.0f;
    float m_respawnTimer = 0.0f;
    bool m_active = true;
    bool m_respawns = false;
    std::string m_modelName;
    Routine m_respawnRoutine = nullptr;
    Routine m_pickupRoutine = nullptr;
    double m_gameTime = 0.0;
};

// The four crate rows the server makes crates from (by spawn type) and a client fills a crate of
// a snapshot from (by its kind): a plain "crate", the red "RedCrate" and blue "BlueCrate" that
// come back after five seconds, and an empty row.
class CratePrototypes {
public:
    static constexpr std::size_t Count = 4;
    // The row, or null for an index that names none.
    static const Crate* Row(std::int32_t index);
    // Fills the crate from the row; false (the crate unchanged) for an index that names none.
    static bool Apply(Crate& crate, std::int32_t index);
};

// What a red crate gives for a draw of 0 to 99: the slot (-1: nothing) and the amount.
struct AmmunitionDraw {
    int slot = -1;
    int amount = 0;
};
AmmunitionDraw AmmunitionFor(int draw);
// What a blue crate gives: the item id.
int ItemFor(int draw);

// The pickups, with their message ("+100 Bullets") kept by the entity manager and logged.
void GiveAmmo(Vehicle& vehicle, int slot, int amount);
void GiveItem(Vehicle& vehicle, int id, int amount);
// "Bullets", "Rockets", "Stingers", "Mortors", "Homing Rockets", "Grenades", "Proxy Mines";
// "Unknown" for any other slot.
const char* AmmunitionName(int slot);
