#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "math/Vector3.h"

struct ColorKey;

// The lines of a race, record or career text file, read whole from its stream. A carriage
// return before a line end is white space (files saved on Windows read like any other), and a
// line longer than kMaxLineLength is logged and skipped whole: split in two, its tail would be
// read as a line of its own.
class RaceTextLines {
public:
    static constexpr std::size_t kMaxLineLength = 255;

    // name: what the log calls the file.
    RaceTextLines(std::FILE* file, std::string_view name);

    // The next line that is not too long, without its line end. False at the end of the file.
    bool Next(std::string& line);
    // Like Next, and says whether a too-long line was skipped to get there (tooLong true, line
    // empty): for lists whose entries are counted line by line.
    bool NextCounted(std::string& line, bool& tooLong);

    // The raw text from here on, for values that span lines.
    std::string_view Rest() const { return std::string_view(m_text).substr(m_pos); }
    void Advance(std::size_t count) { m_pos = std::min(m_text.size(), m_pos + count); }

    const std::string& Name() const { return m_name; }

private:
    std::string m_text;
    std::size_t m_pos = 0;
    std::string m_name;
};

// Numbers of the text files: decimal only, leading white space skipped, reading stops at the
// first character that does not fit, and a missing or non-numeric number reads as 0. Integers
// beyond 32 bits stop at the nearest end of the range; a float out of range (or "nan", "inf",
// which are not decimal) reads as 0, so no such value reaches the physics. text moves past what
// was read.
int ReadTextInt(const char*& text);
float ReadTextFloat(const char*& text);
Vector3 ReadTextVector(const char* text);

// The value of a key's line: the text after the first white space that follows the key's word,
// with further white space skipped.
const char* KeyValue(const char* line);

// The count lines after a COLORS key, each "r g b duration" added to keys as a colour key. Every
// line counts, but one too long, empty or commented out ("#") adds no key.
void ReadColorKeys(RaceTextLines& lines, int count, std::vector<ColorKey>& keys);
