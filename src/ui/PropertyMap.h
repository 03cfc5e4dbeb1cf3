#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace gui {

// The properties of one form-file definition: name to value text, names case-sensitive and
// ordered byte by byte. Each widget converts the values it knows.
using PropertyMap = std::map<std::string, std::string>;

// The value of the key, or the default when the key is absent.
std::string GetProperty(const PropertyMap& map, const std::string& key, const std::string& def);

// The value read as a C "%i" integer: decimal, hexadecimal after 0x, octal after a leading 0
// (so "010" is eight), an optional sign, kept as a 32-bit pattern so that a colour such as
// 0xffd0d0d0 keeps its bits. The default when the key is absent or its value does not begin
// with a number.
int32_t GetPropertyInt(const PropertyMap& map, const std::string& key, int32_t def);

// "%i" of a text; false (value untouched) when the text does not begin with a number.
bool ParseInt(std::string_view text, int32_t& value);

// True for exactly "true", "True" and "1"; every other text is false.
bool ParseBool(std::string_view text);

// ParseBool of the value, or the default when the key is absent.
bool GetPropertyBool(const PropertyMap& map, const std::string& key, bool def);

// Reads "( left , right , top , bottom )", blanks optional, into the four edges in that order.
// True when all four numbers were read; on false the edges are left as they were.
bool ParseRect(std::string_view text, int32_t& left, int32_t& right, int32_t& top, int32_t& bottom);

}  // namespace gui
