#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// The types a configuration file declares; the numbers are part of the interface.
enum class ConfigValueType : int {
    Bool = 1,
    Char = 2,
    Int = 3,
    Float = 4,
    Double = 5,
};

class ConfigFileImpl;

// Reads and writes typed declarations such as the graphics settings:
//
//     //comment
//     bool fullscreen = false;
//     int width = 640; int height = 480;
//     float gamma = 1.000000f;
//
// A statement is a type word (any leading part of "bool", "char", "double", "float", "int",
// in any case), a name, "=", a value and ";"; statements may span lines. Values are decimal,
// octal ("010") or hexadecimal ("0x10") integers with an optional sign, numbers with a decimal
// point (float when they carry an 'f'), or a leading part of "true" / "false". Each value is
// converted to its declared type; a char or int whose whole part the type cannot hold (char
// -128 to 127, int 32-bit signed) is unreadable, as are floats beyond the float range.
class ConfigFile {
public:
    ConfigFile();
    ~ConfigFile();

    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Clears, then reads the file. False when it cannot be opened (everything stays empty) or a
    // statement cannot be read; the values read before a bad statement stay available.
    bool Load(std::string_view path);

    // Empties every list and the pending text; closes a file still open.
    void Clear();

    // Copies the value of that type and name into destination. False, leaving it untouched, when
    // no such entry exists or destination is too small (bool and char 1 byte, int and float 4,
    // double 8). Names are compared exactly. Of several entries with one name, the last one added
    // is found, so a value set after loading wins.
    bool Get(ConfigValueType type, std::string_view name, void* destination,
             std::size_t destinationSize) const;

    // The same for a variable of the type's own C++ type.
    bool Get(std::string_view name, bool& value) const;
    bool Get(std::string_view name, std::int8_t& value) const;
    bool Get(std::string_view name, std::int32_t& value) const;
    bool Get(std::string_view name, float& value) const;
    bool Get(std::string_view name, double& value) const;

    // Adds {name, the value read from source as that type} to the type's list (an entry of the
    // same name is kept, not replaced). False for a name that Load could not read back, or a
    // float or double that is not finite, so a saved file always loads again.
    bool Set(ConfigValueType type, std::string_view name, const void* source);

    // Writes every entry, grouped by type and sorted by name. False when the file cannot be
    // opened or written.
    bool Save(std::string_view path) const;

    // The work the last Load did: characters the statement splitter looked at, plus one for each
    // entry placed in its list and each entry moved aside to make room. It grows with the size of
    // the file, whatever order or layout its statements have.
    std::size_t LastLoadSteps() const;

private:
    std::unique_ptr<ConfigFileImpl> m_impl;
};
