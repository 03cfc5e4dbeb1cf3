/*
 * Runs the joining side of a network game, from the typed address to messages in both directions.
 * Connect checks the text, ends any earlier session, builds a new one and starts the attempt; the
 * outcome arrives later in OnConnectComplete, on the session's service thread. That thread and the
 * main thread share only the atomic state and lost flags, and received bytes become queued events
 * through DispatchSVEvent. SendEvent posts locally while this process hosts, and otherwise frames
 * the message for the session once the state is Connected.
 */
#include "session/net/Client.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "platform/net/ClientSession.h"
#include "session/game/PlayerManager.h"
#include "session/net/CLEvents.h"
#include "session/net/NetworkManager.h"
#include "session/net/Server.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace net = platform::net;

namespace {
void LogFailure(const char* text, platform::Result result)
{
    qlog::Write(text);
    qlog::Write("\n");
    qlog::Printf("%s : %s\n", platform::ResultName(result), platform::ResultDescription(result));
}

// Compares plain ranges, so the answer does not depend on the locale, and bytes above 127 are
// refused whether char is signed or not.
bool HostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// NoLoopback and Coalesce have no counterpart here and are dropped, so the Coalesce that
// ClientSendFlags sets ends at this point.
std::uint32_t ToLayerFlags(std::uint32_t flags)
{
    std::uint32_t layer = 0;
    if (flags & netsend::Guaranteed) layer |= net::kSendGuaranteed;
    if (flags & netsend::NonSequential) layer |= net::kSendNonSequential;
    return layer;
}
}  // namespace

// The player's record.
void ClientInfo::SetName(const std::string& value)
{
    // Clearing the whole field first keeps the rest of a longer earlier name out of the record.
    // The copy stops one byte short: a name of 40 bytes leaves 31 and the NUL.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, value.data(), std::min(value.size(), sizeof name - 1));
}

// The length is bounded by the array, so a field without a NUL is not read past its end.
std::string ClientInfo::GetName() const { return std::string(name, strnlen(name, sizeof name)); }

void ClientInfo::Write(ByteStreamWriter& writer)
{
    // The arrays are public and may have been filled without SetName, so both ends are set again
    // before the bytes go out.
    name[TextSize - 1] = '\0';
    text[TextSize - 1] = '\0';
    writer.Write(name, TextSize);
    writer.Write(text, TextSize);
    writer.WriteUInt8(flag);
    // The padding is 72 - 2 * 32 - 1 = 7 bytes.
    const std::uint8_t tail[RecordSize - 2 * TextSize - 1] = {};
    writer.Write(tail, sizeof tail);
}

void ClientInfo::Read(ByteStreamReader& reader)
{
    std::uint8_t tail[RecordSize - 2 * TextSize - 1] = {};
    reader.Read(name, TextSize);
    reader.Read(text, TextSize);
    reader.ReadUInt8(flag);
    // The padding is read and thrown away so that the reader stands behind the whole record.
    reader.Read(tail, sizeof tail);
    name[TextSize - 1] = '\0';
    text[TextSize - 1] = '\0';
}

std::vector<std::uint8_t> ClientInfo::Bytes()
{
    ByteStreamWriter writer;
    Write(writer);
    return writer.Buffer();
}

// The join text. Everything is checked before a byte goes out: the port is digits only (no sign,
// blank or suffix), 1 to 65535, and the host holds only what a host name or a dotted address may.
// An address with more than one ':' (IPv6) is refused: the game's sessions run over IPv4.
bool ParseHostText(const std::string& text, std::string& host, std::uint16_t& port)
{
    if (text.empty() || text.size() > Client::MaxHostText) {
        qlog::Line("{Client::Connect} Invalid hostname string.");
        return false;
    }
    // The last colon splits the text. In "a:b:80" the port is "80" and the host "a:b", which
    // HostCharacter then refuses for its colon.
    const std::size_t colon = text.rfind(':');
    std::uint32_t value = Client::DefaultPort;
    // With "host:" nothing follows the colon, so the default port stays, while the colon is still
    // cut from the name below.
    if (colon != std::string::npos && colon + 1 < text.size()) {
        const std::string digits = text.substr(colon + 1);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            qlog::Line("{Client::Connect} Invalid port string.");
            return false;
        }
        value = 0;
        for (char c : digits) {
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            // Stopping at the first value above the range keeps the sum from wrapping:
            // "4294967376" would come out as 80 in 32 bits, but the loop ends at 429496.
            if (value > 65535) break;
        }
        if (value == 0 || value > 65535) {
            qlog::Line("{Client::Connect} Port out of range.");
            return false;
        }
    }
    const std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    if (name.empty() || name.size() > Client::MaxHostName ||
        !std::all_of(name.begin(), name.end(), HostCharacter)) {
        qlog::Line("{Client::Connect} Invalid hostname string.");
        return false;
    }
    // The outputs are written only after every check, so a refused text leaves the caller's values
    // alone.
    host = name;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Passes the session's callbacks on to the client's private methods. It refers to the client that
// owns it, and one handler serves every session that Init makes.
class Client::Handler : public net::ClientHandler {
public:
    explicit Handler(Client& client) : m_client(client) {}
    void OnConnectComplete(platform::Result result, net::PlayerId) override { m_client.OnConnectComplete(result); }
    void OnReceive(std::span<const std::uint8_t> bytes) override { m_client.OnReceive(bytes.data(), bytes.size()); }
    void OnSessionLost(platform::Result reason) override { m_client.OnSessionLost(reason); }

private:
    Client& m_client;
};

Client::Client() : m_handler(std::make_unique<Handler>(*this)) {}

Client::~Client() { Close(); }

bool Client::Init()
{
    if (m_initialised) Close();
    m_session = std::make_unique<net::ClientSession>(*m_handler);
    m_initialised = true;
    return true;
}

bool Client::Connect(const std::string& text)
{
    std::string host;
    std::uint16_t port = DefaultPort;
    // Parsing comes before Disconnect, so a mistyped address does not end a running connection.
    if (!ParseHostText(text, host, port)) return false;

    // Every connection starts from a new session.
    Disconnect();
    if (!Init()) return false;
    // The name has to be with the session before its Connect. A failure here is logged and the
    // attempt goes on.
    SetClientInfo();

    net::ConnectOptions options;
    options.host = host;
    options.port = port;
    options.application = NetworkManager::ApplicationId();
    options.timeoutMs = m_connectTimeoutMs;
    m_lost = false;
    // Connecting before the attempt starts: its outcome may come on the service thread before
    // the session's Connect has returned here.
    m_state = Connecting;
    const platform::Result result = m_session->Connect(options);
    // Pending is the one result that means the attempt is under way; with any other result no
    // outcome is awaited and the state goes back.
    if (result != platform::kNetPending) {
        m_state = NotConnected;
        LogFailure("{Client::Connect} Connection failed ...", result);
        return false;
    }
    m_hostName = host;
    m_port = port;
    return true;
}

// Must not run on the service thread, which cannot join itself. The lost flag is left as it is, so
// ConnectionLost still answers after leaving.
void Client::Disconnect()
{
    // The session's thread is joined here: no call of it comes after this.
    if (m_session) {
        m_session->Close();
        m_session.reset();
    }
    m_initialised = false;
    // Set after the join, so a late callback cannot overwrite it with Connected.
    m_state = NotConnected;
}

void Client::Close()
{
    Disconnect();
    m_initialised = false;
    m_state = NotConnected;
}

bool Client::SetClientInfo()
{
    const std::vector<std::uint8_t> data = m_info.Bytes();
    // Before Init or after Disconnect there is no session, and that counts as a failure too.
    if (!m_session || platform::Failed(m_session->SetClientInfo(m_info.GetName(), data))) {
        qlog::Write("failed to set client info;\n");
        return false;
    }
    qlog::Write("set client info;\n");
    return true;
}

bool Client::SendEvent(std::unique_ptr<CLEvent> event)
{
    if (!event) return false;
    Server* server = Server::Instance();
    if (server && server->IsHosting()) {
        EventManager* events = EventManager::Instance();
        if (!events) return false;
        const PlayerManager* players = PlayerManager::Instance();
        const Player* local = players ? players->GetLocalPlayer() : nullptr;
        // No network layer stamps a sender on this path, so it is set here. Without a local player
        // the event is posted with HasSender false.
        if (local) event->SetSender(local->networkId);
        events->Post(std::move(event));
        return true;
    }
    // Nothing goes out before the host has let this client in (nor after it is gone); the
    // controls are sent 40 times a second, so this is not logged.
    if (!m_session || m_state.load() != Connected) return false;
    const std::vector<std::uint8_t> frame = Frame(*event);
    const platform::Result result = m_session->Send(frame, ToLayerFlags(ClientSendFlags(*event)));
    if (platform::Failed(result)) {
        LogFailure("{Client::SendEvent} Send failed ...", result);
        return false;
    }
    return true;
}

bool Client::SendChat(const std::string& text)
{
    if (text.empty()) return false;
    auto chat = std::make_unique<CL_Chat_Event>();
    chat->text = text;
    return SendEvent(std::move(chat));
}

// The session's service thread: the state, the log and new events only.
void Client::OnConnectComplete(platform::Result result)
{
    if (platform::Failed(result)) {
        LogFailure("{ClientMessageProc} Connection failed ...", result);
        m_state = NotConnected;
        return;
    }
    qlog::Line("{ClientMessageProc} Connection successful.");
    m_state = Connected;
}

// An exception that left a thread's function would end the process, so everything is caught here.
// DispatchSVEvent throws for null bytes, an empty message and an id without payload; an unknown id
// merely returns false.
void Client::OnReceive(const std::uint8_t* bytes, std::size_t count)
{
    try {
        DispatchSVEvent(bytes, count);
    } catch (const std::exception& e) {
        qlog::Printf("{ClientMessageProc} Caught exception ...\n%s\n", e.what());
    } catch (...) {
        qlog::Line("{ClientMessageProc} Caught unknown exception.");
    }
}

void Client::OnSessionLost(platform::Result reason)
{
    LogFailure("{ClientMessageProc} The connection to the host was lost.", reason);
    // Set before the state, so a main thread that sees NotConnected after a loss also finds
    // ConnectionLost true.
    m_lost = true;
    m_state = NotConnected;
}
