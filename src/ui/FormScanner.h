#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

#include "ui/FormToken.h"
#include "ui/ScanException.h"

namespace gui {

// Splits the text of one form file into tokens, one per NextToken call. Blanks, line ends and
// "//" comments are skipped; a text that no rule accepts throws ScanException. The input is
// read in blocks; a carriage return before a line feed is dropped, so files saved with CR LF
// line ends scan exactly like the same files with LF.
class FormScanner {
public:
    static constexpr size_t kBlockSize = 8192;

    explicit FormScanner(std::istream& input);
    FormScanner(const FormScanner&) = delete;
    FormScanner& operator=(const FormScanner&) = delete;

    // Fills the token with the next one; EndOfInput at the end, and again on every later call.
    // Throws ScanException on a failure; after "Input error." the scan is over and every later
    // call delivers EndOfInput.
    void NextToken(FormToken& token);

    int32_t GetLine() const { return m_line; }
    int32_t GetColumn() const { return m_column; }

private:
    // The next character without taking it; -1 at the end of the input.
    int Peek();
    // Takes the character Peek returned and advances the running position.
    void Take();
    bool Fill();
    void ScanToken(FormToken& token);
    void ScanName(FormToken& token);
    void ScanIndex();
    FormTokenKind ScanNumberAfterDigits();
    void ScanExponent();
    void ScanString(FormToken& token);
    void ScanParen(FormToken& token);
    void SkipComment();
    [[noreturn]] void FailAt(int c);

    std::istream& m_input;
    std::vector<char> m_buffer;
    size_t m_end = 0;         // bytes of the buffer that hold input
    size_t m_pos = 0;         // read position
    size_t m_tokenStart = 0;  // first byte of the token being scanned
    int32_t m_tokenLine = 1;
    int32_t m_tokenColumn = 1;
    int32_t m_line = 1;
    int32_t m_column = 1;
    bool m_endOfInput = false;
    bool m_endedAtEnd = false;  // the last token ended exactly at the end of the input
    bool m_failed = false;      // the stream failed: nothing more is read
    bool m_pendingCarriageReturn = false;
    int m_state = 0;
};

}  // namespace gui
