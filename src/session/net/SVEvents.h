#pragma once

#include "session/game/Player.h"
#include "math/Vector3.h"
#include "session/net/NetEvent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BEntity;

// Id 0: never sent.
class SV_NULL_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 0;
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return false; }
    bool IsSequential() const override { return false; }

protected:
    void Apply() override;
};

// Id 1: the running deathmatch, to a client that has just joined: its rules, how long it has
// been running and the deathmatch file's name. The client fills its session and loads the file;
// when that fails (or the name is not a plain file name) it goes back to the menus. The match
// time travels as the time elapsed, so a client that joins late shows the host's clock whatever
// its own clock reads.
class SV_GameInit_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 1;
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return true; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    std::int32_t timeLimit = 0;
    std::int32_t fragLimit = 0;
    std::int32_t elapsed = 0;
    std::string name;

protected:
    void Apply() override;
};

// Id 3: every registered player, to a client that has just joined, with its own network id.
class SV_PlayerList_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 3;
    SV_PlayerList_Event() = default;
    explicit SV_PlayerList_Event(std::uint32_t recipient) : recipient(recipient) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return true; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    std::uint32_t recipient = 0;
    std::vector<Player> received;

protected:
    void Apply() override;
};

// Id 4: a remote player joined.
class SV_PlayerAdded_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 4;
    SV_PlayerAdded_Event() = default;
    explicit SV_PlayerAdded_Event(const Player& p) : player(p.entityId, p.networkId, p.name) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return true; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override { player.Write(writer); }
    void Read(ByteStreamReader& reader) override { player.Read(reader); }

    Player player;

protected:
    void Apply() override;
};

// Id 5: a remote player left.
class SV_PlayerRemoved_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 5;
    SV_PlayerRemoved_Event() = default;
    explicit SV_PlayerRemoved_Event(std::uint32_t networkId) : networkId(networkId) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return true; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    std::uint32_t networkId = 0;

protected:
    void Apply() override;
};

// Id 6: the world snapshot, every 50 ms: every entity's record and every player's controls as
// its car shows them. A client overwrites or creates the entities, removes those the snapshot no
// longer holds and drives the cars with the echoed bits. Reading stops at an entry it cannot take
// (a kind this client cannot make): the rest of the message is dropped with it.
class SV_WorldState_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 6;
    struct InputEntry {
        std::uint16_t bits = 0;
        Vector3 aim;
        std::uint8_t weaponSlot = 0;
        std::uint8_t heldItem = 0;
    };
    SV_WorldState_Event() = default;
    // The last snapshot of a match goes out guaranteed: it carries the end of the match.
    explicit SV_WorldState_Event(bool guaranteed) : guaranteed(guaranteed) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return guaranteed; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    bool guaranteed = false;
    std::vector<InputEntry> inputs;

protected:
    void Apply() override;
};

// Id 8: the host added an entity.
class SV_EntityAdded_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 8;
    SV_EntityAdded_Event() = default;
    explicit SV_EntityAdded_Event(BEntity* entity) : entity(entity) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return true; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    BEntity* entity = nullptr;
};

// Id 9: the host removed an entity.
class SV_EntityRemoved_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 9;
    SV_EntityRemoved_Event() = default;
    explicit SV_EntityRemoved_Event(std::int32_t entityId) : entityId(entityId) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return true; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    std::int32_t entityId = 0;

protected:
    void Apply() override;
};

// Id 11: one chat line for every player, the host included. What is read is cleaned as it is
// read (no control characters, at most MaxChatLength bytes).
class SV_Chat_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 11;
    SV_Chat_Event() = default;
    explicit SV_Chat_Event(std::string line) : line(std::move(line)) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return false; }
    bool IsSequential() const override { return true; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    std::string line;

    // Where received lines go: the HUD's chat window and console while a HUD is open; none drops
    // them.
    using LineSink = std::function<void(const std::string& line)>;
    static void SetLineSink(LineSink sink);

protected:
    void Apply() override;
};

// Id 12: the receiving client's car took damage this host frame (0 low, 1 medium, 2 high).
class SV_Damage_Event : public SVEvent {
public:
    static constexpr std::uint8_t Id = 12;
    SV_Damage_Event() = default;
    explicit SV_Damage_Event(std::uint8_t level) : level(level) {}
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return false; }
    bool IsSequential() const override { return true; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    std::uint8_t level = 0;
    // The sample the level plays; null for none.
    static const char* SoundFor(std::uint8_t level);

protected:
    void Apply() override;
};
