/*
 * Checks the text scanners, the dot cutter and the quoted-text copy against tables of inputs.
 * Scanner results are compared as offsets from the start of the text, and a scan that finds
 * nothing must stop on the terminator.
 */
#include "app/TextHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextHelpers, Scanners)
{
    struct Case {
        const char* text;
        long toSpace, pastSpaces, pastQuote;  // offsets into text
    };
    // In the second row two spaces, tab, return and newline put the word at 5, and its four
    // letters put the end at 9.
    const Case cases[] = {
        {"name \"value\"", 4, 0, 6},
        {"  \t\r\nword", 0, 5, 9},
        {"word", 4, 0, 4},  // no space, no quote: every scan stops at the end
        {"", 0, 0, 0},
        {"   ", 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SkipToSpace(c.text) - c.text, c.toSpace);
        EXPECT_EQ(SkipSpaces(c.text) - c.text, c.pastSpaces);
        EXPECT_EQ(SkipPastChar(c.text, '"') - c.text, c.pastQuote);
    }
    const char* text = "abc";
    // Searching for the terminator itself stops on it, not one past it.
    EXPECT_EQ(SkipPastChar(text, '\0'), text + 3);
}

TEST(TextHelpers, CutAtDot)
{
    // A writable array, because the cut is made in place.
    char name[] = "two.part.lvl";
    CutAtDot(name);
    EXPECT_STREQ(name, "two");
    std::string s = "plain";
    CutAtDot(s);
    EXPECT_EQ(s, "plain");
    s = ".hidden";
    CutAtDot(s);
    EXPECT_EQ(s, "");
}

TEST(TextHelpers, CopyQuotedText)
{
    struct Case {
        const char* source;
        size_t max;
        bool ok;
        const char* copied;
    };
    // A false result still leaves the text read so far in dest, without the line ending.
    const Case cases[] = {
        {"Big Race\" 3", 32, true, "Big Race"},
        {"\"", 32, true, ""},
        {"abcdefgh\"", 4, true, "abcd"},  // cut at max, still terminated
        {"no end\n", 32, false, "no end"},
        {"no end\r\n", 32, false, "no end"},
        {"no end", 32, false, "no end"},  // the source ends before a quote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char dest[40];
        // The filler exposes a missing terminator, since the comparison would run on into the X
        // characters. The limit excludes the terminator, so a limit of 32 needs 33 bytes.
        std::memset(dest, 'X', sizeof dest);
        EXPECT_EQ(CopyQuotedText(c.source, dest, c.max), c.ok);
        EXPECT_STREQ(dest, c.copied);
    }
}

}  // namespace
