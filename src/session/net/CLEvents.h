#pragma once

#include "math/Vector3.h"
#include "session/net/NetEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Id 0: never sent.
class CL_NULL_Event : public CLEvent {
public:
    static constexpr std::uint8_t Id = 0;
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return false; }
    bool IsSequential() const override { return false; }
    void HandleEvent() override;
};

// Id 2: the sender's controls, 40 times a second: the 13 held actions, the turret's aim, the
// weapon slot and the held item. Malformed controls (an aim that is not finite, an item that
// names none of the five kinds) are refused whole; a weapon slot that names no weapon leaves the
// player's slot as it was; a zero aim keeps the last one.
class CL_Input_Event : public CLEvent {
public:
    static constexpr std::uint8_t Id = 2;
    static constexpr std::uint8_t NoItem = 255;
    static constexpr std::uint8_t ItemKinds = 5;

    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return false; }
    bool IsSequential() const override { return false; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;
    void HandleEvent() override;

    std::uint32_t inputBits = 0;
    Vector3 aim;
    std::uint8_t heldItem = 0;
    std::uint8_t weaponSlot = 0;
};

// Id 3: one chat line the sender typed; the server tells every player.
class CL_Chat_Event : public CLEvent {
public:
    static constexpr std::uint8_t Id = 3;
    std::uint8_t GetId() const override { return Id; }
    bool IsGuaranteed() const override { return false; }
    bool IsSequential() const override { return true; }
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;
    void HandleEvent() override;

    std::string text;
};

// The longest chat line kept, in bytes.
constexpr std::size_t MaxChatLength = 200;
// A chat line without characters below 32 (or DEL), cut to MaxChatLength bytes: what is posted
// and drawn.
std::string CleanChatText(std::string_view text);
