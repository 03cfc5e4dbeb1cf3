#pragma once

#include "math/Serializable.h"
#include "math/Vector3.h"

#include <cstdint>
#include <string>

class BEntity;

// One participant of a game: the host's own player, a remote client's or a computer driver's.
// It ties a network id and a name to the entity id of the car it drives and carries the latest
// controls for that car.
class Player : public Serializable {
public:
    // The network id of the host's own player; computer drivers get 1 to 4.
    static constexpr std::uint32_t HostId = 0;
    static constexpr std::uint32_t InputMask = 0x1FFF;  // the 13 action bits
    static constexpr std::uint8_t WeaponSlots = 8;

    Player() = default;
    Player(std::int32_t entityId, std::uint32_t networkId, std::string name);
    ~Player() override;

    // The player record: entity id, network id, name.
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    // The car, looked up by entity id every time: a cached pointer would outlive a car that failed
    // to spawn or was removed, and the pool builds the next one at the same address.
    BEntity* GetEntity() const;

    std::int32_t entityId = -1;
    std::uint32_t networkId = 0;
    std::string name = "Player";
    std::uint32_t inputBits = 0;
    Vector3 aim{1.0f, 0.0f, 0.0f};
    std::uint8_t weaponSlot = 0;
    // The held-item byte of the latest input message; the host keeps its own and never copies it.
    std::uint8_t inputFlag = 0;
    // For the local player only: 0 no mouse aim, 1 the mouse turns the turret, 2 mouse aim
    // without turning. The camera sets it every frame.
    std::uint8_t aimMode = 1;
};
