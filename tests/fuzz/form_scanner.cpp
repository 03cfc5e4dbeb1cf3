// The form scanner over arbitrary bytes: it ends (every token takes at least one byte), its
// tokens and failures carry sane positions and texts, and the same bytes with CR LF line ends
// scan to the same tokens or the same failure.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "ui/FormScanner.h"

namespace {

using gui::FormTokenKind;

// Every token, then "!" and the formatted failure when there is one.
std::vector<std::string> Scan(const std::string& text)
{
    std::istringstream in(text);
    gui::FormScanner scanner(in);
    std::vector<std::string> out;
    int32_t lastLine = 1, lastColumn = 0;
    try {
        for (size_t i = 0;; ++i) {
            FUZZ_CHECK(i <= text.size() + 1);
            gui::FormToken t;
            scanner.NextToken(t);
            FUZZ_CHECK(t.line >= 1 && t.column >= 1);
            FUZZ_CHECK(t.line > lastLine || (t.line == lastLine && t.column > lastColumn) ||
                       t.kind == FormTokenKind::EndOfInput);
            lastLine = t.line;
            lastColumn = t.column;
            FUZZ_CHECK(t.kind != FormTokenKind::Newline && t.kind != FormTokenKind::Comment);
            switch (t.kind) {
            case FormTokenKind::EndOfInput: FUZZ_CHECK(t.text.empty()); break;
            case FormTokenKind::String:
                FUZZ_CHECK(t.text.find('"') == std::string::npos && t.text.find('\n') == std::string::npos);
                break;
            case FormTokenKind::Tuple:
                FUZZ_CHECK(t.text.size() >= 2 && t.text.front() == '(' && t.text.back() == ')');
                FUZZ_CHECK(t.text.find('\n') == std::string::npos);
                break;
            default: FUZZ_CHECK(!t.text.empty() && t.text.find_first_of(" \t\n") == std::string::npos); break;
            }
            out.push_back(std::to_string(int(t.kind)) + " " + std::to_string(t.line) + ":" +
                          std::to_string(t.column) + " " + t.text);
            if (t.kind == FormTokenKind::EndOfInput) break;
        }
    } catch (const gui::ScanException& e) {
        FUZZ_CHECK(e.GetLine() >= 1 && e.GetColumn() >= 1);
        out.push_back("!" + e.Format());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> tokens = Scan(text);

    // Line feeds that stand alone become CR LF; a CR already in the input stays as it is.
    std::string crlf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
        crlf += text[i];
    }
    if (text.find('\r') == std::string::npos) FUZZ_CHECK(Scan(crlf) == tokens);
    return 0;
}
