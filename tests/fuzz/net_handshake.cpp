// The connection handshake over arbitrary bytes, as the host reads a hello and the client reads a
// welcome. Checked: a hello that is taken gives a clean name and a data block within their limits,
// and what it gave encodes to a hello that reads back the same; a welcome that is taken names an
// id the host can hand out and encodes back to its own bytes.
#include "fuzz/support/FuzzSupport.h"
#include "platform/net/Handshake.h"

#include <span>
#include <string>
#include <vector>

using namespace platform::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);

    ApplicationId application;
    std::string name;
    std::vector<std::uint8_t> block;
    if (detail::DecodeHello(bytes, application, name, block)) {
        FUZZ_CHECK(name.size() <= kMaxPlayerNameLength);
        FUZZ_CHECK(detail::CleanName(name) == name);
        FUZZ_CHECK(block.size() <= kMaxPlayerDataSize);
        ApplicationId againApplication;
        std::string againName;
        std::vector<std::uint8_t> againBlock;
        FUZZ_CHECK(detail::DecodeHello(detail::EncodeHello(application, name, block), againApplication,
                                       againName, againBlock));
        FUZZ_CHECK(againApplication == application && againName == name && againBlock == block);
    }

    PlayerId id = 0;
    if (detail::DecodeWelcome(bytes, id)) {
        FUZZ_CHECK(id >= kFirstClientPlayerId);
        FUZZ_CHECK(detail::EncodeWelcome(id) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return 0;
}
