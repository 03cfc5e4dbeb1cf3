// The join text the player types, over arbitrary bytes. Checked: a text is either refused or
// gives a host of 1 to 270 characters that a host name or dotted address may hold and a port of
// 1 to 65535, and the text is exactly that host, that host and ':', or that host, ':' and the
// port's digits.
#include "app/Log.h"
#include "fuzz/support/FuzzSupport.h"
#include "session/net/Client.h"

#include <cctype>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::ostringstream log;
    static const bool quiet = (qlog::SetLogStream(&log), true);
    (void)quiet;
    log.str("");
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string host = "unchanged";
    std::uint16_t port = 7;
    if (!ParseHostText(text, host, port)) {
        FUZZ_CHECK(host == "unchanged" && port == 7);
        FUZZ_CHECK(!log.str().empty());
        return 0;
    }
    FUZZ_CHECK(!host.empty() && host.size() <= Client::MaxHostName);
    for (char c : host) FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
    FUZZ_CHECK(port >= 1);
    FUZZ_CHECK(text.compare(0, host.size(), host) == 0);
    const std::string rest = text.substr(host.size());
    if (rest.empty() || rest == ":") {
        FUZZ_CHECK(port == Client::DefaultPort);
    } else {
        FUZZ_CHECK(rest[0] == ':');
        unsigned long value = 0;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            FUZZ_CHECK(rest[i] >= '0' && rest[i] <= '9');
            value = value * 10 + static_cast<unsigned long>(rest[i] - '0');
            FUZZ_CHECK(value <= 65535);
        }
        FUZZ_CHECK(value == port);
    }
    return 0;
}
