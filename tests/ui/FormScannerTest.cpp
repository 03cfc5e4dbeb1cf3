/*
 * Runs FormScanner over short texts, generated long ones and a failing stream, and compares the
 * tokens, or the ScanException, with what is expected. ScanAll drives NextToken until EndOfInput
 * and gathers the results as Tok values, which the comparison and output operators let the
 * assertions compare and print. Positions count from 1, and a failure carries the place where its
 * token began. The later tests use kBlockSize to put line ends, strings and read failures at the
 * edges of the scanner's input blocks.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "ui/FormScanner.h"

using gui::FormScanner;
using gui::FormToken;
using gui::FormTokenKind;
using gui::ScanException;
using K = FormTokenKind;

namespace {

// A token reduced to what the tests compare; line and column are those of its first character.
struct Tok {
    K kind;
    std::string text;
    int line;
    int column;
};

// Lets EXPECT_EQ compare whole token vectors, so a wrong position fails a test just as a wrong
// kind or text does.
bool operator==(const Tok& a, const Tok& b)
{
    return a.kind == b.kind && a.text == b.text && a.line == b.line && a.column == b.column;
}

// The test library finds this by argument-dependent lookup when it prints a mismatch, so it has to
// stay in the same namespace as Tok.
std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    return os << gui::FormTokenKindName(t.kind) << " \"" << t.text << "\" " << t.line << ":" << t.column;
}

// Every token up to and including EndOfInput (bounded, so a scanner that never ends fails).
std::vector<Tok> ScanAll(std::istream& in)
{
    FormScanner scanner(in);
    std::vector<Tok> tokens;
    // If the bound is reached, the result has no EndOfInput at its end, so a comparison with an
    // expected list fails instead of the test hanging.
    for (int i = 0; i < 1000000; ++i) {
        FormToken t;
        scanner.NextToken(t);
        tokens.push_back({t.kind, t.text, t.line, t.column});
        if (t.kind == K::EndOfInput) break;
    }
    return tokens;
}

std::vector<Tok> ScanAll(const std::string& text)
{
    std::istringstream in(text);
    return ScanAll(in);
}

// One input with its full token list; the name goes into the trace of a failing case.
struct TokenCase {
    const char* name;
    std::string input;
    std::vector<Tok> tokens;  // EndOfInput included
};

TEST(FormScannerTest, TokensWithTheirPositions)
{
    // Columns count bytes, so a tab or a byte above 0x7F takes one column. The text of a String
    // leaves out the quotes but its column is that of the opening quote, and a backslash is an
    // ordinary character. A parenthesis becomes a Tuple if a list of numbers or nothing closes it
    // on the same line; with a line end right after it, it is a LeftParen. "-0x1F" splits into
    // "-0" at column 1 and "x1F" at column 3.
    const std::vector<TokenCase> cases = {
        {"empty", "", {{K::EndOfInput, "", 1, 1}}},
        {"blanks and comments only", "  \n// a comment\n\t// another", {{K::EndOfInput, "", 3, 12}}},
        {"names", "Label Font.Color a1_b.c2.D _x",
         {{K::Identifier, "Label", 1, 1},
          {K::DottedName, "Font.Color", 1, 7},
          {K::DottedName, "a1_b.c2.D", 1, 18},
          {K::Identifier, "_x", 1, 28},
          {K::EndOfInput, "", 1, 30}}},
        {"list-view column keys", "Column[0].Width Column[-2].Text C[0x1F].W C[+7].a.b",
         {{K::DottedName, "Column[0].Width", 1, 1},
          {K::DottedName, "Column[-2].Text", 1, 17},
          {K::DottedName, "C[0x1F].W", 1, 33},
          {K::DottedName, "C[+7].a.b", 1, 43},
          {K::EndOfInput, "", 1, 52}}},
        {"integers", "123 0 007 0x1F 0XaB -5 +7",
         {{K::Integer, "123", 1, 1},
          {K::Integer, "0", 1, 5},
          {K::Integer, "007", 1, 7},
          {K::Integer, "0x1F", 1, 11},
          {K::Integer, "0XaB", 1, 16},
          {K::Integer, "-5", 1, 21},
          {K::Integer, "+7", 1, 24},
          {K::EndOfInput, "", 1, 26}}},
        {"a sign never starts a hexadecimal number", "-0x1F",
         {{K::Integer, "-0", 1, 1}, {K::Identifier, "x1F", 1, 3}, {K::EndOfInput, "", 1, 6}}},
        {"reals", "1.5 1. 2e10 3E+2 -1.5e-3 0.25 0e1",
         {{K::Real, "1.5", 1, 1},
          {K::Real, "1.", 1, 5},
          {K::Real, "2e10", 1, 8},
          {K::Real, "3E+2", 1, 13},
          {K::Real, "-1.5e-3", 1, 18},
          {K::Real, "0.25", 1, 26},
          {K::Real, "0e1", 1, 31},
          {K::EndOfInput, "", 1, 34}}},
        {"a number ends where its characters do", "1.x 12abc",
         {{K::Real, "1.", 1, 1},
          {K::Identifier, "x", 1, 3},
          {K::Integer, "12", 1, 5},
          {K::Identifier, "abc", 1, 7},
          {K::EndOfInput, "", 1, 10}}},
        {"strings", "\"Cancel\" \"\" \"a // b\" \"c:\\new\" \"\xe9t\xe9\"",
         {{K::String, "Cancel", 1, 1},
          {K::String, "", 1, 10},
          {K::String, "a // b", 1, 13},
          {K::String, "c:\\new", 1, 22},
          {K::String, "\xe9t\xe9", 1, 31},
          {K::EndOfInput, "", 1, 36}}},
        {"tuples and parentheses", "( 20 , 300 , 20 , 40 ) (1,2) () (\n)",
         {{K::Tuple, "( 20 , 300 , 20 , 40 )", 1, 1},
          {K::Tuple, "(1,2)", 1, 24},
          {K::Tuple, "()", 1, 30},
          {K::LeftParen, "(", 1, 33},
          {K::RightParen, ")", 2, 1},
          {K::EndOfInput, "", 2, 2}}},
        {"a parenthesis at the end of the input", "(",
         {{K::LeftParen, "(", 1, 1}, {K::EndOfInput, "", 1, 2}}},
        {"indices", "[5] [-3] [0x10] [007]",
         {{K::Index, "[5]", 1, 1},
          {K::Index, "[-3]", 1, 5},
          {K::Index, "[0x10]", 1, 10},
          {K::Index, "[007]", 1, 17},
          {K::EndOfInput, "", 1, 22}}},
        {"single characters", "= , { } )",
         {{K::Equals, "=", 1, 1},
          {K::Comma, ",", 1, 3},
          {K::LeftBrace, "{", 1, 5},
          {K::RightBrace, "}", 1, 7},
          {K::RightParen, ")", 1, 9},
          {K::EndOfInput, "", 1, 10}}},
        {"a definition over lines, a tab is one column",
         "Label Title {\n\tText = \"Hi\" // note \xff\n}",
         {{K::Identifier, "Label", 1, 1},
          {K::Identifier, "Title", 1, 7},
          {K::LeftBrace, "{", 1, 13},
          {K::Identifier, "Text", 2, 2},
          {K::Equals, "=", 2, 7},
          {K::String, "Hi", 2, 9},
          {K::RightBrace, "}", 3, 1},
          {K::EndOfInput, "", 3, 2}}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScanAll(c.input), c.tokens);
    }
}

TEST(FormScannerTest, EndOfInputIsDeliveredAgainOnEveryCall)
{
    std::istringstream in("}");
    FormScanner scanner(in);
    FormToken t;
    scanner.NextToken(t);
    EXPECT_EQ(t.kind, K::RightBrace);
    // A caller may ask past the end as often as it likes without an exception or a stale token.
    for (int i = 0; i < 3; ++i) {
        scanner.NextToken(t);
        EXPECT_EQ(t.kind, K::EndOfInput);
    }
}

// The unnamed namespace keeps this type apart from the differently shaped ErrorCase of the parser
// tests, even if both are linked into one program.
struct ErrorCase {
    std::string input;
    std::string message;
    int line;
    int column;
};

TEST(FormScannerTest, FailuresCarryTheMessageAndWhereTheTokenBegan)
{
    // The message names the character that could not continue the token, while the position points
    // to the token's start. In "  Bounds = 0x " the blank at column 14 is unexpected, but the
    // error says 1:12, where "0x" begins. An indexed name needs a dotted part after the bracket,
    // so "Column[0]" alone fails. Once a number follows the parenthesis the scanner is committed
    // to a tuple, so "( 1" with a line end is an error although "(" with a line end is not.
    const std::vector<ErrorCase> cases = {
        {"Column[0] ", "Unexpected character ' '.", 1, 1},
        {"Column[0]", "Unexpected EOF.", 1, 1},
        {"  Bounds = 0x ", "Unexpected character ' '.", 1, 12},
        {"0x", "Unexpected EOF.", 1, 1},
        {"- ", "Unexpected character ' '.", 1, 1},
        {"-", "Unexpected EOF.", 1, 1},
        {"/x", "Unexpected character 'x'.", 1, 1},
        {"/", "Unexpected EOF.", 1, 1},
        {"A {\n  B = \"x\ny\"", "Unexpected character '\n'.", 2, 7},
        {"\"open", "Unexpected EOF.", 1, 1},
        {"%", "Unexpected character '%'.", 1, 1},
        {"Text = %", "Unexpected character '%'.", 1, 8},
        {"( 1\n", "Unexpected character '\n'.", 1, 1},
        {"( 1", "Unexpected EOF.", 1, 1},
        {"1e x", "Unexpected character ' '.", 1, 1},
        {"1e", "Unexpected EOF.", 1, 1},
        {"1e+", "Unexpected EOF.", 1, 1},
        {"1.5E-a", "Unexpected character 'a'.", 1, 1},
        {"Font. Color", "Unexpected character ' '.", 1, 1},
        {"Font.", "Unexpected EOF.", 1, 1},
        {"a[", "Unexpected EOF.", 1, 1},
        {"a[x]", "Unexpected character 'x'.", 1, 1},
        {"a[-0x1].b", "Unexpected character 'x'.", 1, 1},
        {"[0x]", "Unexpected character ']'.", 1, 1},
        {"A\rB", "Unexpected character '\r'.", 1, 2},
        {"#", "Unexpected character '#'.", 1, 1},
        {"\n\n   \x80", "Unexpected character '\x80'.", 3, 4},
    };
    for (const ErrorCase& c : cases) {
        // PrintToString escapes line ends and unprintable bytes, which keeps the trace of such
        // inputs readable.
        SCOPED_TRACE(testing::PrintToString(c.input));
        try {
            ScanAll(c.input);
            // This is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const ScanException& e) {
            EXPECT_EQ(e.GetMessage(), c.message);
            EXPECT_EQ(e.GetLine(), c.line);
            EXPECT_EQ(e.GetColumn(), c.column);
            EXPECT_EQ(e.Format(), std::to_string(c.line) + ":" + std::to_string(c.column) + ": " + c.message);
            // Exceptions may be copied on their way to a handler, so a copy has to give the same
            // formatted text.
            const ScanException copy = e;
            EXPECT_EQ(copy.Format(), e.Format());
        }
    }
}

// Expects text with plain line feeds; a carriage return already present would be kept and doubled.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(FormScannerTest, CarriageReturnLineFeedScansLikeLineFeed)
{
    // The line end right after "(" matters here: the carriage return before it must not stop the
    // parenthesis from being a LeftParen.
    const std::string file =
        "// a caption and a button\n"
        "Label Title {\n"
        "    Bounds = ( 20 , 300 , 20 , 40 )\n"
        "    Text = \"Cancel\"\n"
        "    Font.Color = 0xffffffff\n"
        "}\n"
        "Button Cancel { Bounds = (\n"
        "}\n";
    // Positions are compared too, so the added carriage returns must not shift any line or column.
    EXPECT_EQ(ScanAll(ToCrLf(file)), ScanAll(file));

    // The pair split across the edge of the first block.
    std::string padded(FormScanner::kBlockSize - 2, ' ');
    // With carriage returns added, A is at offset kBlockSize - 2, the '\r' is the last byte of the
    // first block and the '\n' the first byte of the second.
    padded += "A\nB\n";
    EXPECT_EQ(ScanAll(ToCrLf(padded)), ScanAll(padded));
    const auto tokens = ScanAll(ToCrLf(padded));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], (Tok{K::Identifier, "B", 2, 1}));
}

TEST(FormScannerTest, LongTokensSurviveTheEdgesOfTheBuffer)
{
    const std::string big(20000, 'x');
    // The opening quote is at column 8, the 20000 characters fill columns 9 to 20008, the closing
    // quote is at 20009, and after a blank the brace is at 20011.
    auto tokens = ScanAll("Text = \"" + big + "\" }");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[2].text, big);
    EXPECT_EQ(tokens[3], (Tok{K::RightBrace, "}", 1, 20011}));

    // A long string beginning just before a block edge, then many small tokens across edges.
    std::string text(FormScanner::kBlockSize - 3, ' ');
    text += '"';
    // Two of these characters still fit in the first block and the string closes in the fourth, so
    // one token has to be kept whole over three block edges.
    text.append(3 * FormScanner::kBlockSize, 'y');
    text += "\"\n";
    for (int i = 0; i < 3000; ++i) {
        text += "Name";
        text += std::to_string(i);
        text += " = ";
        text += std::to_string(i);
        text += '\n';
    }
    tokens = ScanAll(text);
    // One string, three tokens for each of the 3000 lines, and EndOfInput.
    ASSERT_EQ(tokens.size(), 1u + 3000u * 3u + 1u);
    EXPECT_EQ(tokens[0].text.size(), 3 * FormScanner::kBlockSize);
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(tokens[1 + 3 * i], (Tok{K::Identifier, "Name" + std::to_string(i), 2 + i, 1}));
        ASSERT_EQ(tokens[3 + 3 * i].text, std::to_string(i));
    }
}

// Hands out its text, then fails every read and counts how often it was asked.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string text) : m_text(std::move(text)) {}
    int reads = 0;

protected:
    // The first call exposes the whole text as the get area, which points into m_text, so that
    // string must not change afterwards. Once it is used up, or at once if the text is empty, the
    // call throws. The read functions of std::istream catch such an exception and set badbit.
    int_type underflow() override
    {
        ++reads;
        if (!m_given && !m_text.empty()) {
            m_given = true;
            setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
            return traits_type::to_int_type(m_text[0]);
        }
        throw std::runtime_error("disk gone");
    }

private:
    std::string m_text;
    bool m_given = false;
};

TEST(FormScannerTest, AFailingStreamGivesInputErrorOnce)
{
    FailingBuffer buffer("");
    std::istream in(&buffer);
    FormScanner scanner(in);
    FormToken t;
    try {
        scanner.NextToken(t);
        ADD_FAILURE() << "no failure";
    } catch (const ScanException& e) {
        EXPECT_EQ(e.Format(), "1:1: Input error.");
    }
    // After the error the scanner behaves as if the input had ended. The count of one read below
    // shows that it does not go back to the stream.
    scanner.NextToken(t);
    EXPECT_EQ(t.kind, K::EndOfInput);
    scanner.NextToken(t);
    EXPECT_EQ(t.kind, K::EndOfInput);
    EXPECT_EQ(buffer.reads, 1);

    // A full first block scans; the failure comes at the running position when more is needed.
    std::string text;
    while (text.size() < FormScanner::kBlockSize) text += "Abc\n";
    FailingBuffer later(text);
    std::istream laterIn(&later);
    FormScanner laterScanner(laterIn);
    int names = 0;
    try {
        for (int i = 0; i < 100000; ++i) {
            laterScanner.NextToken(t);
            if (t.kind == K::EndOfInput) break;
            ++names;
        }
        ADD_FAILURE() << "no failure";
    } catch (const ScanException& e) {
        EXPECT_EQ(e.GetMessage(), "Input error.");
        // All the lines of the block have been passed, so the failure lies at the first column of
        // the line after them.
        EXPECT_EQ(e.GetLine(), int(FormScanner::kBlockSize / 4) + 1);
        EXPECT_EQ(e.GetColumn(), 1);
    }
    // The names before the failure are all delivered; the error does not cost any token of the
    // block already read.
    EXPECT_EQ(names, int(FormScanner::kBlockSize / 4));
    laterScanner.NextToken(t);
    EXPECT_EQ(t.kind, K::EndOfInput);
    // One read delivers the text and one fails; the limit leaves room for one more.
    EXPECT_LE(later.reads, 3);
}

}  // namespace
