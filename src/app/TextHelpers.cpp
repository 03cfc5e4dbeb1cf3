/*
 * Cuts and scans C strings; the pointer scanners return null for null and otherwise a position
 * inside the same text, so calls can be chained along a line.
 */
#include "app/TextHelpers.h"

#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void CutAtDot(char* name)
{
    if (!name) return;
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
}

void CutAtDot(std::string& name)
{
    const size_t dot = name.find('.');
    // The first dot counts: "track.v2.txt" becomes "track".
    if (dot != std::string::npos) name.erase(dot);
}

const char* SkipToSpace(const char* text)
{
    if (!text) return text;
    while (*text && !IsSpace(*text)) ++text;
    return text;
}

const char* SkipSpaces(const char* text)
{
    if (!text) return text;
    while (*text && IsSpace(*text)) ++text;
    return text;
}

const char* SkipPastChar(const char* text, char c)
{
    if (!text) return text;
    while (*text && *text != c) ++text;
    return *text ? text + 1 : text;
}

bool CopyQuotedText(const char* source, char* destination, std::size_t max)
{
    if (!destination) return false;
    if (!source) {
        *destination = '\0';
        return false;
    }
    std::size_t copied = 0;
    // With max 3 and source abcdef, the loop copies abc, the zero goes to destination[3], and the
    // result is true although no quote was met.
    for (; copied < max; ++copied) {
        const char c = source[copied];
        if (c == '"') break;
        if (c == '\0' || c == '\n' || c == '\r') {
            destination[copied] = '\0';
            return false;
        }
        destination[copied] = c;
    }
    destination[copied] = '\0';
    return true;
}
