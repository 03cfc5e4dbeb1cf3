/*
 * Splits a form file into tokens, reading the stream in blocks and keeping only the unfinished
 * token in memory. NextToken skips blanks and comments, then ScanToken chooses a routine by the
 * first character. The Scan routines look with Peek and advance with Take, and the text is cut
 * from the buffer between m_tokenStart and m_pos. Peek calls Fill when the buffer runs out; Fill
 * may shift or reallocate the buffer, so positions are kept as indexes and moved along with it.
 */
#include "ui/FormScanner.h"

#include <cstring>

namespace gui {
namespace {

// The character tests take an int, so the -1 that Peek returns at the end of input belongs to no
// class.
bool IsLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

const char* FormTokenKindName(FormTokenKind kind)
{
    switch (kind) {
    case FormTokenKind::EndOfInput: return "EndOfInput";
    case FormTokenKind::Identifier: return "Identifier";
    case FormTokenKind::Real: return "Real";
    case FormTokenKind::Integer: return "Integer";
    case FormTokenKind::String: return "String";
    case FormTokenKind::Tuple: return "Tuple";
    case FormTokenKind::Index: return "Index";
    case FormTokenKind::DottedName: return "DottedName";
    case FormTokenKind::Equals: return "Equals";
    case FormTokenKind::Comma: return "Comma";
    case FormTokenKind::LeftBrace: return "LeftBrace";
    case FormTokenKind::RightBrace: return "RightBrace";
    case FormTokenKind::LeftParen: return "LeftParen";
    case FormTokenKind::RightParen: return "RightParen";
    case FormTokenKind::Newline: return "Newline";
    case FormTokenKind::Comment: return "Comment";
    }
    return "?";
}

FormScanner::FormScanner(std::istream& input) : m_input(input), m_buffer(kBlockSize)
{
}

bool FormScanner::Fill()
{
    std::vector<char> block(kBlockSize);
    // Repeats until at least one character is added: a block holding a lone CR adds nothing yet,
    // as that CR is held back.
    while (!m_endOfInput && !m_failed) {
        // Keep only the unfinished token: move it to the front, and grow the buffer (doubling)
        // until it and a new block fit.
        if (m_tokenStart > 0) {
            // The two ranges may overlap, hence memmove.
            std::memmove(m_buffer.data(), m_buffer.data() + m_tokenStart, m_end - m_tokenStart);
            m_end -= m_tokenStart;
            m_pos -= m_tokenStart;
            m_tokenStart = 0;
        }
        // The extra 1 is for a CR held over from the previous block: it can be written in front of
        // a full block of ordinary characters.
        size_t size = m_buffer.size();
        while (size - m_end < kBlockSize + 1) size *= 2;
        if (size != m_buffer.size()) m_buffer.resize(size);

        size_t got = 0;
        bool broken = false;
        try {
            m_input.read(block.data(), std::streamsize(kBlockSize));
            got = size_t(m_input.gcount());
            // A short last block sets both eof and fail, so fail counts as an error only without
            // eof.
            broken = m_input.bad() || (m_input.fail() && !m_input.eof());
        } catch (...) {
            broken = true;
        }
        if (broken) {
            // Once: the scan ends here, and nothing reads the stream again.
            m_failed = true;
            throw ScanException(m_line, m_column, "Input error.");
        }
        if (m_input.eof()) m_endOfInput = true;

        const size_t before = m_end;
        for (size_t i = 0; i < got; ++i) {
            const char c = block[i];
            // A CR waits for the character after it, even across blocks: CR LF is stored as one
            // LF, while CR followed by b is stored as both.
            if (m_pendingCarriageReturn) {
                m_pendingCarriageReturn = false;
                // A file saved with CR LF line ends: the pair reads as one line feed.
                if (c != '\n') m_buffer[m_end++] = '\r';
            }
            if (c == '\r') {
                m_pendingCarriageReturn = true;
            } else {
                m_buffer[m_end++] = c;
            }
        }
        // A CR that ends the file has no successor to release it, so it is added here.
        if (m_endOfInput && m_pendingCarriageReturn) {
            m_pendingCarriageReturn = false;
            m_buffer[m_end++] = '\r';
        }
        if (m_end > before) return true;
    }
    return false;
}

int FormScanner::Peek()
{
    // m_pos is read only after Fill, which may have changed it.
    if (m_pos == m_end && !Fill()) return -1;
    // The unsigned cast keeps byte 0xFF at 255 instead of -1, which means the end.
    return static_cast<unsigned char>(m_buffer[m_pos]);
}

void FormScanner::Take()
{
    // Does not check for the end itself, so a Peek that found a character must come first. Columns
    // count bytes, a tab being one.
    if (m_buffer[m_pos++] == '\n') {
        ++m_line;
        m_column = 1;
    } else {
        ++m_column;
    }
}

void FormScanner::FailAt(int c)
{
    // The position is the start of the token, not the faulty character: "12e+" followed by a space
    // is reported at the 1.
    if (c < 0) throw ScanException(m_tokenLine, m_tokenColumn, "Unexpected EOF.");
    std::string message = "Unexpected character '";
    message += static_cast<char>(c);
    message += "'.";
    throw ScanException(m_tokenLine, m_tokenColumn, message);
}

void FormScanner::NextToken(FormToken& token)
{
    if (m_state != 0) throw ScanException(m_line, m_column, "Illegal lexical state");
    for (;;) {
        // Moved up on each turn, so skipped blanks need not survive the next Fill.
        m_tokenStart = m_pos;
        m_tokenLine = m_line;
        m_tokenColumn = m_column;
        // After an input error the scanner yields only EndOfInput and leaves the stream alone.
        const int c = m_failed ? -1 : Peek();
        if (c < 0) {
            token.kind = FormTokenKind::EndOfInput;
            token.line = m_line;
            token.column = m_column;
            token.text.clear();
            return;
        }
        // A lone CR is not a blank here; it reaches ScanToken and fails as an unexpected
        // character.
        if (c == ' ' || c == '\t' || c == '\n') {
            Take();
            continue;
        }
        if (c == '/') {
            Take();
            const int next = Peek();
            // A single slash begins nothing: "/x" fails naming the x, at the position of the
            // slash.
            if (next != '/') FailAt(next);
            Take();
            SkipComment();
            continue;
        }
        ScanToken(token);
        m_endedAtEnd = m_pos == m_end && m_endOfInput;
        return;
    }
}

void FormScanner::SkipComment()
{
    for (;;) {
        // A comment's text is never needed: the buffer does not keep it.
        m_tokenStart = m_pos;
        const int c = Peek();
        // The line feed stays unread, so NextToken takes it as a blank and Take counts the line
        // there.
        if (c < 0 || c == '\n') return;
        Take();
    }
}

void FormScanner::ScanToken(FormToken& token)
{
    const int c = Peek();
    FormTokenKind kind;
    if (IsLetter(c)) {
        ScanName(token);
        return;
    } else if (c == '0') {
        // The zero is taken before deciding: "0x1F" is an Integer, "0.5" and "0e3" are Real, and
        // "012" goes on as plain digits.
        Take();
        const int next = Peek();
        if (next == 'x' || next == 'X') {
            Take();
            // At least one hex digit must follow, so "0x" alone fails.
            if (!IsHexDigit(Peek())) FailAt(Peek());
            while (IsHexDigit(Peek())) Take();
            kind = FormTokenKind::Integer;
        } else if (IsDigit(next) || next == '.' || next == 'e' || next == 'E') {
            kind = ScanNumberAfterDigits();
        } else {
            kind = FormTokenKind::Integer;
        }
    } else if (IsDigit(c)) {
        kind = ScanNumberAfterDigits();
    } else if (c == '+' || c == '-') {
        // A sign starts a decimal number only: "-0x1F" is -0 and then the name x1F.
        Take();
        if (!IsDigit(Peek())) FailAt(Peek());
        kind = ScanNumberAfterDigits();
    } else if (c == '"') {
        ScanString(token);
        return;
    } else if (c == '(') {
        ScanParen(token);
        return;
    } else if (c == '[') {
        ScanIndex();
        kind = FormTokenKind::Index;
    } else if (c == ')' || c == ',' || c == '=' || c == '{' || c == '}') {
        Take();
        kind = c == ')'   ? FormTokenKind::RightParen
               : c == ',' ? FormTokenKind::Comma
               : c == '=' ? FormTokenKind::Equals
               : c == '{' ? FormTokenKind::LeftBrace
                          : FormTokenKind::RightBrace;
    } else {
        FailAt(c);
    }
    token.kind = kind;
    token.line = m_tokenLine;
    token.column = m_tokenColumn;
    // Numbers keep their spelling, sign and 0x included; no value is computed here.
    token.text.assign(m_buffer.data() + m_tokenStart, m_pos - m_tokenStart);
}

FormTokenKind FormScanner::ScanNumberAfterDigits()
{
    while (IsDigit(Peek())) Take();
    // Serves callers that have taken the first digit and those that have not, since the loop above
    // accepts zero or more.
    int c = Peek();
    if (c == '.') {
        Take();
        while (IsDigit(Peek())) Take();
        c = Peek();
        if (c == 'e' || c == 'E') ScanExponent();
        // A point alone makes the number Real: "1." needs no digits after it.
        return FormTokenKind::Real;
    }
    if (c == 'e' || c == 'E') {
        ScanExponent();
        return FormTokenKind::Real;
    }
    return FormTokenKind::Integer;
}

void FormScanner::ScanExponent()
{
    Take();  // e or E
    int c = Peek();
    if (c == '+' || c == '-') {
        Take();
        c = Peek();
    }
    // An exponent needs a digit after its optional sign, so "1e" and "1e+" fail.
    if (!IsDigit(c)) FailAt(c);
    while (IsDigit(Peek())) Take();
}

void FormScanner::ScanIndex()
{
    Take();  // [
    // Accepts forms such as [12], [-3] and [0x1F], with no blanks inside. A sign excludes hex: in
    // "[-0x1]" the digits stop after 0 and the x fails as a missing bracket.
    int c = Peek();
    if (c == '0') {
        Take();
        c = Peek();
        if (c == 'x' || c == 'X') {
            Take();
            if (!IsHexDigit(Peek())) FailAt(Peek());
            while (IsHexDigit(Peek())) Take();
        } else {
            while (IsDigit(Peek())) Take();
        }
    } else {
        if (c == '+' || c == '-') {
            Take();
            c = Peek();
        }
        if (!IsDigit(c)) FailAt(c);
        while (IsDigit(Peek())) Take();
    }
    c = Peek();
    if (c != ']') FailAt(c);
    Take();
}

void FormScanner::ScanName(FormToken& token)
{
    bool dotted = false;
    for (;;) {
        Take();  // the first letter of a part
        while (IsLetter(Peek()) || IsDigit(Peek())) Take();
        int c = Peek();
        if (c == '[') {
            // An index never ends a name: "Column[0].Width".
            ScanIndex();
            c = Peek();
            // Only one index is allowed per part: "a[0][1].b" fails at the second bracket.
            if (c != '.') FailAt(c);
        }
        if (c != '.') break;
        Take();
        c = Peek();
        // Each part after a dot must begin with a letter or underscore, so "a.1" fails.
        if (!IsLetter(c)) FailAt(c);
        dotted = true;
    }
    token.kind = dotted ? FormTokenKind::DottedName : FormTokenKind::Identifier;
    token.line = m_tokenLine;
    token.column = m_tokenColumn;
    token.text.assign(m_buffer.data() + m_tokenStart, m_pos - m_tokenStart);
}

void FormScanner::ScanString(FormToken& token)
{
    Take();  // "
    for (;;) {
        const int c = Peek();
        // There are no escapes: a backslash is an ordinary character, and the next quote ends the
        // string.
        if (c == '"') break;
        if (c < 0 || c == '\n') FailAt(c);
        Take();
    }
    Take();
    token.kind = FormTokenKind::String;
    token.line = m_tokenLine;
    token.column = m_tokenColumn;
    // The quotes are left out: "ab" with its quotes spans 4 characters, so 4 - 2 = 2 are copied
    // from the second one on.
    token.text.assign(m_buffer.data() + m_tokenStart + 1, m_pos - m_tokenStart - 2);
}

void FormScanner::ScanParen(FormToken& token)
{
    Take();  // (
    int c = Peek();
    // A parenthesis last on its line is a token by itself. Otherwise everything up to the first
    // closing one is a single Tuple, as in "(10, 20)", blanks and commas included.
    if (c < 0 || c == '\n') {
        token.kind = FormTokenKind::LeftParen;
    } else {
        while (c != ')') {
            if (c < 0 || c == '\n') FailAt(c);
            Take();
            c = Peek();
        }
        Take();
        token.kind = FormTokenKind::Tuple;
    }
    token.line = m_tokenLine;
    token.column = m_tokenColumn;
    // Unlike a string, a tuple keeps its delimiters in the text.
    token.text.assign(m_buffer.data() + m_tokenStart, m_pos - m_tokenStart);
}

}  // namespace gui
