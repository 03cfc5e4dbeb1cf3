/*
 * Loads a text stream into memory, hands it out line by line through one moving position and reads
 * decimal numbers from the lines. The number readers take the text pointer by reference and move
 * it past what they used, so successive calls read successive fields; when no number is found the
 * pointer stays where it was and the result is 0.
 */
#include "session/game/RaceTextLines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "app/Log.h"
#include "app/TextHelpers.h"
#include "session/game/ColorCycle.h"

RaceTextLines::RaceTextLines(std::FILE* file, std::string_view name) : m_name(name)
{
    char buffer[4096];
    std::size_t got = 0;
    // A null file leaves the text empty, so the first request for a line returns false. The stream
    // is not closed here; that stays with the caller.
    while (file && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        m_text.append(buffer, got);
}

bool RaceTextLines::NextCounted(std::string& line, bool& tooLong)
{
    tooLong = false;
    line.clear();
    if (m_pos >= m_text.size()) return false;
    const std::size_t end = m_text.find('\n', m_pos);
    const std::size_t stop = end == std::string::npos ? m_text.size() : end;
    std::size_t length = stop - m_pos;
    if (length > 0 && m_text[m_pos + length - 1] == '\r') --length;
    const std::size_t start = m_pos;
    // The position moves on before the length is judged, so a skipped line is not met again. For
    // "A\r\nB" the length is 1 and the next line starts at 3.
    m_pos = end == std::string::npos ? m_text.size() : end + 1;
    if (length > kMaxLineLength) {
        qlog::Printf("WARNING %s: a line of %zu characters (at most %zu) is skipped\n", m_name.c_str(), length,
                     kMaxLineLength);
        tooLong = true;
        return true;
    }
    line.assign(m_text, start, length);
    return true;
}

bool RaceTextLines::Next(std::string& line)
{
    bool tooLong = false;
    while (NextCounted(line, tooLong)) {
        if (!tooLong) return true;
    }
    return false;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int ReadTextInt(const char*& text)
{
    const char* p = SkipSpaces(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!IsDigit(*p)) return 0;
    long long value = 0;
    for (; IsDigit(*p); ++p) {
        // Digits past the bound are stepped over but not added, so the value cannot overflow 64
        // bits and the whole number is still consumed. The bound is INT_MAX + 1 because
        // -2147483648 is a valid result.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
    }
    text = p;
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

float ReadTextFloat(const char*& text)
{
    const char* p = SkipSpaces(text);
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (IsDigit(*p)) { ++p; digits = true; }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) { ++p; digits = true; }
    }
    if (!digits) return 0.0f;
    if (*p == 'e' || *p == 'E') {
        // The exponent counts only if a digit follows: "2e-1" reads as 0.2, while "2e" reads as 2
        // and leaves the text at the "e".
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            p = e;
        }
    }
    // strtof gets a copy of just the accepted characters; on the original text it would also take
    // hexadecimal forms such as "0x10", which read as 0 here.
    const std::string number(start, p);
    text = p;
    const float value = std::strtof(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

Vector3 ReadTextVector(const char* text)
{
    Vector3 v;
    v.x = ReadTextFloat(text);
    v.y = ReadTextFloat(text);
    v.z = ReadTextFloat(text);
    return v;
}

const char* KeyValue(const char* line)
{
    return SkipSpaces(SkipToSpace(line));
}

void ReadColorKeys(RaceTextLines& lines, int count, std::vector<ColorKey>& keys)
{
    std::string entry;
    bool tooLong = false;
    for (int i = 0; i < count && lines.NextCounted(entry, tooLong); ++i) {
        const char* text = SkipSpaces(entry.c_str());
        if (tooLong || *text == '\0' || *text == '#') continue;
        // The fields are read in separate statements because the language does not fix the order
        // in which call arguments are evaluated.
        const int r = ReadTextInt(text);
        const int g = ReadTextInt(text);
        const int b = ReadTextInt(text);
        const int duration = ReadTextInt(text);
        keys.emplace_back(r, g, b, static_cast<float>(duration));
    }
}
