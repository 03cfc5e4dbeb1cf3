/*
 * Carries a client's input and chat to the host. Write and Read of an event must handle the same
 * fields in the same order and widths, as the stream is read back purely by position. HandleEvent
 * then finds the sender's player and applies the values, doing nothing if there is none. The input
 * mask and the chat cleaning are applied both on reading and on handling, so the handlers do not
 * depend on Read having run.
 */
#include "session/net/CLEvents.h"

#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "session/game/PlayerManager.h"
#include "session/net/Server.h"

#include <cmath>

namespace {
// The sender's player, when the game runs and it is still registered.
Player* SenderOf(const CLEvent& event)
{
    PlayerManager* players = PlayerManager::Instance();
    if (!players || !players->IsInited() || !event.HasSender()) return nullptr;
    return players->GetPlayer(event.GetSender());
}
}  // namespace

const std::array<const CLEventCreator*, CLEventIds>& CLEventRegistry()
{
    // The creators are static like the table, so its pointers stay valid between calls. The second
    // entry is null, so a lookup has to test what it gets.
    static const netevent_detail::CLCreatorFor<CL_NULL_Event> nullCreator;
    static const netevent_detail::CLCreatorFor<CL_Input_Event> inputCreator;
    static const netevent_detail::CLCreatorFor<CL_Chat_Event> chatCreator;
    static const std::array<const CLEventCreator*, CLEventIds> registry{&nullCreator, nullptr, &inputCreator,
                                                                         &chatCreator};
    return registry;
}

void CL_NULL_Event::HandleEvent() { qlog::Line("WARNING {CL_NULL_Event::HandleEvent} invoked."); }

void CL_Input_Event::Write(ByteStreamWriter& writer)
{
    // Only the low 16 bits travel: 0x10001 is sent as 1.
    writer.WriteUInt16(static_cast<std::uint16_t>(inputBits & 0xFFFF));
    WriteVector3(writer, aim);
    writer.WriteUInt8(weaponSlot);
    writer.WriteUInt8(heldItem);
}

void CL_Input_Event::Read(ByteStreamReader& reader)
{
    std::uint16_t bits = 0;
    reader.ReadUInt16(bits);
    inputBits = bits & Player::InputMask;
    ReadVector3(reader, aim);
    reader.ReadUInt8(weaponSlot);
    reader.ReadUInt8(heldItem);
    // A NaN or infinite aim, or an item that is neither below ItemKinds nor NoItem, marks the
    // reader as failed. The weapon slot is not tested here; HandleEvent ignores one out of range
    // and the player keeps the old slot.
    if (!std::isfinite(aim.x) || !std::isfinite(aim.y) || !std::isfinite(aim.z) ||
        (heldItem >= ItemKinds && heldItem != NoItem))
        reader.SetFailed();
}

void CL_Input_Event::HandleEvent()
{
    Player* player = SenderOf(*this);
    if (!player) return;
    player->inputBits = inputBits & Player::InputMask;
    // A zero (or vanishing) aim says nothing about where the turret points.
    const float length = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
    // Scaled to length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The length needs its
    // own finite test because squaring large finite components can overflow. If the test fails,
    // the previous aim stays.
    if (std::isfinite(length) && length > 1e-6f) player->aim = {aim.x / length, aim.y / length, aim.z / length};
    if (weaponSlot < Player::WeaponSlots) player->weaponSlot = weaponSlot;
    // The held item is the host's to keep: the client's word for it is recorded, never applied.
    player->inputFlag = heldItem;
}

void CL_Chat_Event::Write(ByteStreamWriter& writer) { WriteString(writer, text); }

void CL_Chat_Event::Read(ByteStreamReader& reader)
{
    ReadString(reader, text);
    text = CleanChatText(text);
}

void CL_Chat_Event::HandleEvent()
{
    Server* server = Server::Instance();
    Player* player = SenderOf(*this);
    if (!server || !player) return;
    // The name comes from the registered player, not from the event, so a client cannot choose it
    // in the message.
    server->BroadcastChat(player->name + ": " + CleanChatText(text));
}

std::string CleanChatText(std::string_view text)
{
    std::string clean;
    clean.reserve(std::min(text.size(), MaxChatLength));
    for (char c : text) {
        // char may be signed, which would make bytes from 128 up negative and drop them as control
        // characters; as unsigned they are kept, and UTF-8 text with them.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) continue;
        // Tested after the control characters are passed over, so only bytes that are kept count
        // towards MaxChatLength.
        if (clean.size() == MaxChatLength) break;
        clean.push_back(c);
    }
    return clean;
}
