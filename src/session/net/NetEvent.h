#pragma once

#include "app/Event.h"
#include "math/ByteStreamReader.h"
#include "math/Serializable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ByteStreamWriter;

// Every message between server and client is one network message: an id byte, then the payload
// that the event's Write produces. Server-to-client and client-to-server ids are separate spaces.
namespace netsend {
// The send flags a message goes out with.
constexpr std::uint32_t Guaranteed = 0x08;
constexpr std::uint32_t NonSequential = 0x10;
constexpr std::uint32_t NoLoopback = 0x20;
constexpr std::uint32_t Coalesce = 0x100;
constexpr std::uint32_t AllBits = 0xFFFFFFFFu;
}  // namespace netsend

// A server-to-client message. A received one keeps a copy of its payload and decodes it on the
// main thread when it is handled: Read, then the message's work in Apply. A payload that ends
// early, holds a value its message refuses or carries bytes beyond its end is logged and dropped
// before Apply runs.
class SVEvent : public Serializable, public Event {
public:
    SVEvent() : Event(2) {}

    virtual std::uint8_t GetId() const = 0;
    virtual bool IsGuaranteed() const = 0;
    virtual bool IsSequential() const = 0;

    void HandleEvent() final;

    // The received payload (the bytes after the id byte); the reader starts over on it.
    void SetPayload(const std::uint8_t* bytes, std::size_t count);
    const std::vector<std::uint8_t>& GetPayload() const { return m_payload; }
    // Decodes the received payload without handling it: false when it is refused.
    bool Decode();

protected:
    // The message's work after a payload read whole and well.
    virtual void Apply() {}

private:
    std::vector<std::uint8_t> m_payload;
    ByteStreamReader m_reader;
};

// A client-to-server message. It is decoded at once on the network thread and handled on the
// main thread. It names its sender by network id; the handling looks the player up and drops the
// message of a sender that is no longer registered.
class CLEvent : public Serializable, public Event {
public:
    CLEvent() : Event(2) {}

    virtual std::uint8_t GetId() const = 0;
    virtual bool IsGuaranteed() const = 0;
    virtual bool IsSequential() const = 0;

    void SetSender(std::uint32_t networkId)
    {
        m_sender = networkId;
        m_hasSender = true;
    }
    bool HasSender() const { return m_hasSender; }
    std::uint32_t GetSender() const { return m_sender; }

private:
    std::uint32_t m_sender = 0;
    bool m_hasSender = false;
};

// Builds and posts the event of one server-to-client id from a received message.
class SVEventCreator {
public:
    virtual ~SVEventCreator() = default;
    // bytes[0] is the id byte; an id byte without payload cannot be built and throws
    // std::invalid_argument.
    virtual void Create(const std::uint8_t* bytes, std::size_t count) const = 0;
};

// Builds, decodes and posts the event of one client-to-server id.
class CLEventCreator {
public:
    virtual ~CLEventCreator() = default;
    // Throws what the read throws; nothing is posted then.
    virtual void Create(ByteStreamReader& reader, std::uint32_t sender) const = 0;
};

constexpr std::size_t SVEventIds = 13;
constexpr std::size_t CLEventIds = 4;
// The creators by id (null where an id is not used), fixed once built on first use.
const std::array<const SVEventCreator*, SVEventIds>& SVEventRegistry();
const std::array<const CLEventCreator*, CLEventIds>& CLEventRegistry();

// A received server-to-client message: throws std::invalid_argument for null bytes and
// std::underflow_error for none; an unknown id is ignored. True when an event was posted.
bool DispatchSVEvent(const std::uint8_t* bytes, std::size_t count);
// A received client-to-server message, id byte first: throws std::underflow_error for an empty
// one; an unknown id logs "error!". True when an event was posted.
bool DispatchCLEvent(ByteStreamReader& reader, std::uint32_t sender);

// The message's bytes: the id byte, then the payload.
std::vector<std::uint8_t> Frame(SVEvent& event);
std::vector<std::uint8_t> Frame(CLEvent& event);

// The flags a server send goes out with: of the caller's, only no-loopback and coalesce pass.
std::uint32_t ServerSendFlags(const SVEvent& event, std::uint32_t callerFlags);
std::uint32_t ClientSendFlags(const CLEvent& event);

// Throws a refusal the message handlers log like a stream error: the reader has failed (a value
// that does not fit) or bytes are left over after the payload.
void RequireWholePayload(const ByteStreamReader& reader);

namespace netevent_detail {
template <class T>
class SVCreatorFor : public SVEventCreator {
public:
    void Create(const std::uint8_t* bytes, std::size_t count) const override;
};
template <class T>
class CLCreatorFor : public CLEventCreator {
public:
    void Create(ByteStreamReader& reader, std::uint32_t sender) const override;
};
void PostCreated(std::unique_ptr<Event> event);
void CheckPayloadPresent(std::size_t count);

template <class T>
void SVCreatorFor<T>::Create(const std::uint8_t* bytes, std::size_t count) const
{
    CheckPayloadPresent(count);
    auto event = std::make_unique<T>();
    event->SetPayload(bytes + 1, count - 1);
    PostCreated(std::move(event));
}

template <class T>
void CLCreatorFor<T>::Create(ByteStreamReader& reader, std::uint32_t sender) const
{
    auto event = std::make_unique<T>();
    event->Read(reader);
    RequireWholePayload(reader);
    event->SetSender(sender);
    PostCreated(std::move(event));
}
}  // namespace netevent_detail
