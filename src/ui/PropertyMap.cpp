#include "ui/PropertyMap.h"

#include <cctype>

namespace gui {
namespace {

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Reads one C-style integer at pos with the given base (0: by its prefix, as "%i"; 10: "%d").
// The digits wrap into 32 bits, which keeps the bits of a colour written in hexadecimal
// whatever the width of the platform's long.
bool ReadInt(std::string_view text, size_t& pos, int base, int32_t& value)
{
    size_t i = pos;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || DigitValue(text[i]) > 9) return false;
    uint32_t radix = 10;
    if (base == 0 && text[i] == '0') {
        if (i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
            DigitValue(text[i + 2]) < 16) {
            radix = 16;
            i += 2;
        } else {
            // A leading zero is octal: "010" is eight, "09" stops after the 0.
            radix = 8;
        }
    }
    uint32_t result = 0;
    while (i < text.size()) {
        const int d = DigitValue(text[i]);
        if (d >= int(radix)) break;
        result = result * radix + uint32_t(d);
        ++i;
    }
    if (negative) result = 0u - result;
    value = static_cast<int32_t>(result);
    pos = i;
    return true;
}

}  // namespace

std::string GetProperty(const PropertyMap& map, const std::string& key, const std::string& def)
{
    const auto it = map.find(key);
    return it == map.end() ? def : it->second;
}

bool ParseInt(std::string_view text, int32_t& value)
{
    size_t pos = 0;
    return ReadInt(text, pos, 0, value);
}

int32_t GetPropertyInt(const PropertyMap& map, const std::string& key, int32_t def)
{
    const auto it = map.find(key);
    if (it == map.end()) return def;
    int32_t value = def;
    return ParseInt(it->second, value) ? value : def;
}

bool ParseBool(std::string_view text)
{
    return text == "true" || text == "True" || text == "1";
}

bool GetPropertyBool(const PropertyMap& map, const std::string& key, bool def)
{
    const auto it = map.find(key);
    return it == map.end() ? def : ParseBool(it->second);
}

bool ParseRect(std::string_view text, int32_t& left, int32_t& right, int32_t& top, int32_t& bottom)
{
    // The layout "( %d , %d , %d , %d )": any run of blanks (or none) between the parts.
    size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
    };
    const auto literal = [&](char c) {
        skipBlanks();
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    };
    int32_t values[4] = {};
    if (!literal('(')) return false;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !literal(',')) return false;
        if (!ReadInt(text, pos, 10, values[i])) return false;
    }
    left = values[0];
    right = values[1];
    top = values[2];
    bottom = values[3];
    return true;
}

}  // namespace gui
