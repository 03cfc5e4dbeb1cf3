#pragma once

#include <cstddef>
#include <string>

// Small scanners for the line-based readers of the race, career and deathmatch files, which mix
// them with formatted scanning of C strings. Every scanner stops at the terminating zero, so a
// short or damaged line can never send a reader past the end of its buffer. White space is the
// C locale's: space, tab, line feed, carriage return, vertical tab and form feed.

// Ends the text at its first '.' (a name without one is kept whole).
void CutAtDot(char* name);
void CutAtDot(std::string& name);

// The first white-space character at or after text, or the end of the text.
const char* SkipToSpace(const char* text);

// The first character at or after text that is not white space (the end of the text when only
// white space is left).
const char* SkipSpaces(const char* text);

// Just past the next c at or after text; the end of the text when c does not occur.
const char* SkipPastChar(const char* text, char c);

// Copies source into destination (room for max + 1 characters) until a double quote or max
// characters, then terminates it and returns true: the caller points source just past an
// opening quote. A line end (or the end of the source) before the closing quote returns false;
// the destination then holds the characters copied so far, terminated.
bool CopyQuotedText(const char* source, char* destination, std::size_t max);
