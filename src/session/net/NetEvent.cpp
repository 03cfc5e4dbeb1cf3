/*
 * Converts messages to bytes and received bytes to posted events. A server message is only copied
 * when it arrives and is read in HandleEvent, whereas a client message is read in its creator
 * before it is posted. Both directions demand that the payload is used up exactly.
 */
#include "session/net/NetEvent.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "math/ByteStreamWriter.h"

#include <stdexcept>
#include <utility>

void SVEvent::SetPayload(const std::uint8_t* bytes, std::size_t count)
{
    m_payload.assign(bytes, bytes + count);
    m_reader.SetData(m_payload.data(), static_cast<std::uint32_t>(m_payload.size()));
}

bool SVEvent::Decode()
{
    try {
        // Starting over at the first byte lets Decode run more than once on the same payload.
        m_reader.SetData(m_payload.data(), static_cast<std::uint32_t>(m_payload.size()));
        Read(m_reader);
        RequireWholePayload(m_reader);
        return true;
    } catch (const std::exception& e) {
        qlog::Printf("<SVEvent>Message %u dropped: its payload is malformed %s\n", unsigned(GetId()), e.what());
        return false;
    }
}

void SVEvent::HandleEvent()
{
    if (Decode()) Apply();
}

void RequireWholePayload(const ByteStreamReader& reader)
{
    if (!reader.Ok()) throw std::runtime_error("(a value out of range)");
    if (reader.Remaining() != 0) throw std::runtime_error("(bytes beyond its end)");
}

namespace netevent_detail {
void PostCreated(std::unique_ptr<Event> event)
{
    // Without an event queue (the game is shutting down) the event is freed here.
    if (EventManager* events = EventManager::Instance()) events->Post(std::move(event));
}

void CheckPayloadPresent(std::size_t count)
{
    // One id byte and at least one payload byte are needed.
    if (count < 2) throw std::invalid_argument("");
}
}  // namespace netevent_detail

bool DispatchSVEvent(const std::uint8_t* bytes, std::size_t count)
{
    if (!bytes) throw std::invalid_argument("");
    if (count == 0) throw std::underflow_error("");
    const std::uint8_t id = bytes[0];
    // Checked before the id is used as an index: the table ends at 12, while a byte can reach 255.
    if (id >= SVEventIds) return false;
    const SVEventCreator* creator = SVEventRegistry()[id];
    if (!creator) return false;
    creator->Create(bytes, count);
    return true;
}

bool DispatchCLEvent(ByteStreamReader& reader, std::uint32_t sender)
{
    std::uint8_t id = 0;
    reader.ReadUInt8(id);
    const CLEventCreator* creator = id < CLEventIds ? CLEventRegistry()[id] : nullptr;
    if (!creator) {
        qlog::Write("error!\n");
        return false;
    }
    creator->Create(reader, sender);
    return true;
}

// A template, because the two event classes declare GetId separately and share no base that has
// it.
template <class E>
static std::vector<std::uint8_t> FrameOf(E& event)
{
    ByteStreamWriter writer;
    writer.WriteUInt8(event.GetId());
    event.Write(writer);
    return writer.Buffer();
}

std::vector<std::uint8_t> Frame(SVEvent& event) { return FrameOf(event); }
std::vector<std::uint8_t> Frame(CLEvent& event) { return FrameOf(event); }

std::uint32_t ServerSendFlags(const SVEvent& event, std::uint32_t callerFlags)
{
    // With all caller bits set, 0x120 remains; a guaranteed, sequential event then makes it 0x128.
    // Delivery and order thus come from the event alone.
    std::uint32_t flags = callerFlags & (netsend::NoLoopback | netsend::Coalesce);
    if (event.IsGuaranteed()) flags |= netsend::Guaranteed;
    if (!event.IsSequential()) flags |= netsend::NonSequential;
    return flags;
}

std::uint32_t ClientSendFlags(const CLEvent& event)
{
    // An event neither guaranteed nor sequential, such as the controls, goes out with 0x110; a
    // chat line, being sequential, with 0x100.
    std::uint32_t flags = netsend::Coalesce;
    if (event.IsGuaranteed()) flags |= netsend::Guaranteed;
    if (!event.IsSequential()) flags |= netsend::NonSequential;
    return flags;
}
