/*
 * Reads typed settings such as "int name = 5;" from a text file into one list per type, answers
 * look-ups from those lists and writes them back as text. Load gathers lines in a pending buffer,
 * cuts out each statement at its ';' and passes it through ParseStatement and ParseValue to the
 * list of its type. The first bad statement stops a load, but the entries before it stay. Repeated
 * names are kept, and the last one added wins. A load clears the lists first, so values from an
 * earlier Set are lost.
 */
#include "app/ConfigFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "app/Log.h"
#include "platform/Files.h"

namespace {

// One list per type, kept in name order; entries of one name keep the order they were added in.
template <typename T>
using ConfigList = std::multimap<std::string, T, std::less<>>;

// Plain comparisons keep the character tests independent of the locale, and a char with a negative
// value simply matches nothing, where the <cctype> functions would be undefined.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '_';
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A non-empty word that is the leading part of keyword, in any case.
bool IsPrefixOf(std::string_view word, std::string_view keyword)
{
    if (word.empty() || word.size() > keyword.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        // Only the word is folded, so the keyword must be given in lower case. "t" and "TR" both
        // match "true".
        if (FoldCase(word[i]) != keyword[i]) return false;
    }
    return true;
}

// The same form that ParseStatement demands. Set checks it because a name such as "my value" would
// be saved as a line that the next Load rejects.
bool IsValidName(std::string_view name)
{
    if (name.empty() || !(IsLetter(name[0]) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(), IsNameChar);
}

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A value as the file spells it, before conversion to the declared type.
struct ParsedValue {
    // Tells which field holds the value: number when true, integer when false. Whole numbers stay
    // out of the double, which cannot hold every 64-bit one exactly.
    bool floating = false;
    std::int64_t integer = 0;
    double number = 0.0;
};

// Takes an optional sign, then a base as in C: "0x1F" is 31, "017" is 15, and a lone "0" stays
// decimal. The plus sign and the "0x" are stripped by hand because from_chars accepts neither. All
// the text must be used up, so "08", "12ab" and a bare "0x" fail.
bool ParseInteger(std::string_view text, std::int64_t& out)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
    // sign.
    if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
    // Negating as unsigned keeps INT64_MIN well defined.
    out = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

// [sign] digits '.' digits [exponent] [f]: at least one digit before the exponent.
bool ParseDecimal(std::string_view text, ParsedValue& out)
{
    // The suffix picks the precision: "0.1f" is rounded to the nearest float, and a double
    // declared with it holds that float, not the double nearest to 0.1.
    bool isFloat = false;
    if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) {
        isFloat = true;
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // This scan settles the shape before any conversion. "1.5e-3" passes; "1e5.0" fails because
    // the '.' must directly follow the leading digits, and "." fails for want of a digit.
    size_t i = 0;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != text.size()) return false;

    // The text starts past the sign here, because from_chars takes no '+'; a minus is put back at
    // the end. A number too large for its type, such as "1.0e50f", is reported as an error.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    out.floating = true;
    if (isFloat) {
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || end != last) return false;
        out.number = value;
    } else {
        const auto [end, ec] = std::from_chars(first, last, out.number);
        if (ec != std::errc() || end != last) return false;
    }
    if (negative) out.number = -out.number;
    return true;
}

// text starts at the value's first character and runs to (not including) the ';'.
bool ParseValue(std::string_view text, ParsedValue& out)
{
    if (text.empty()) return false;
    // "true" and "false" run to the ';' themselves: no blank may follow them.
    if (IsLetter(text[0])) {
        if (IsPrefixOf(text, "true")) {
            out.integer = 1;
            return true;
        }
        if (IsPrefixOf(text, "false")) {
            out.integer = 0;
            return true;
        }
        return false;
    }
    text = TrimEnd(text);
    // The '.' alone decides the kind, so "1e5" and "2f" go to ParseInteger and fail, while "1.0e5"
    // and "2.0f" are read.
    if (text.find('.') != std::string_view::npos) return ParseDecimal(text, out);
    return ParseInteger(text, out.integer);
}

// The integer part of a value, truncated towards zero (saturated so no conversion overflows).
std::int64_t IntegerPart(const ParsedValue& v)
{
    if (!v.floating) return v.integer;
    const double t = std::trunc(v.number);
    // Converting a double outside the 64-bit range is undefined, so both ends saturate; the upper
    // limit is the largest double below 2^63. Inside the range, -2.9 gives -2.
    if (t >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

double Numeric(const ParsedValue& v)
{
    return v.floating ? v.number : static_cast<double>(v.integer);
}

const char* TypeWord(ConfigValueType type)
{
    switch (type) {
    case ConfigValueType::Bool: return "bool";
    case ConfigValueType::Char: return "char";
    case ConfigValueType::Int: return "int";
    case ConfigValueType::Float: return "float";
    case ConfigValueType::Double: return "double";
    }
    return "?";
}

}  // namespace

// Holds the lists that Get, Set and Save work on, and the splitter state that Parse needs while a
// load runs. Each type has its own list, so one name may stand in several of them with separate
// values.
class ConfigFileImpl {
public:
    std::ifstream file;   // open while loading
    std::string pending;  // text read from the file and not yet consumed
    size_t next = 0;      // the statement splitter: where the next statement may start in pending
    std::size_t steps = 0;  // the work of the current or last load
    size_t searched = 0;  // pending[next, searched) is known to hold no ';'
    ConfigList<bool> bools;
    ConfigList<std::int8_t> chars;
    ConfigList<std::int32_t> ints;
    ConfigList<float> floats;
    ConfigList<double> doubles;

    // Leaves steps alone, so LastLoadSteps still answers after a Clear; Load resets it itself.
    void Clear()
    {
        if (file.is_open()) file.close();
        file.clear();
        pending.clear();
        next = 0;
        searched = 0;
        bools.clear();
        chars.clear();
        ints.clear();
        floats.clear();
        doubles.clear();
    }

    // Inserted after any entries of the same name, so the last one added is the last of its
    // name. Returns the work: the one entry placed, none moved.
    template <typename T>
    static std::size_t Add(ConfigList<T>& list, std::string_view name, T value)
    {
        list.emplace(std::string(name), value);
        return 1;
    }

    template <typename T>
    static const T* Find(const ConfigList<T>& list, std::string_view name)
    {
        // upper_bound gives the first entry past the name, so the one before it is the last added
        // of that name, if there is one. After a = 1 and a = 2 this finds 2. The pointer stays
        // valid until the list is cleared.
        auto at = list.upper_bound(name);
        if (at == list.begin() || std::prev(at)->first != name) return nullptr;
        return &std::prev(at)->second;
    }

    // The value is in range for its type (ParseStatement checked).
    void AddConverted(ConfigValueType type, std::string_view name, const ParsedValue& v)
    {
        // The truncated part decides a bool, so 0.5 becomes false and -3 becomes true. Float and
        // double use the full value instead.
        const std::int64_t whole = IntegerPart(v);
        switch (type) {
        case ConfigValueType::Bool: steps += Add(bools, name, whole != 0); break;
        case ConfigValueType::Char: steps += Add(chars, name, static_cast<std::int8_t>(whole)); break;
        case ConfigValueType::Int: steps += Add(ints, name, static_cast<std::int32_t>(whole)); break;
        case ConfigValueType::Float: steps += Add(floats, name, static_cast<float>(Numeric(v))); break;
        case ConfigValueType::Double: steps += Add(doubles, name, Numeric(v)); break;
        }
    }

    // One statement without its ';'. On failure, error says why.
    bool ParseStatement(std::string_view s, std::string& error)
    {
        size_t i = 0;
        while (i < s.size() && IsSpace(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && IsNameChar(s[i])) ++i;
        const std::string_view word = s.substr(start, i - start);
        ConfigValueType type;
        // Type words may be shortened and in any case, so "i", "Int" and "INT" all mean int. The
        // five words start with different letters, so the order of the tests does not matter. An
        // empty word matches none.
        if (IsPrefixOf(word, "bool")) type = ConfigValueType::Bool;
        else if (IsPrefixOf(word, "char")) type = ConfigValueType::Char;
        else if (IsPrefixOf(word, "double")) type = ConfigValueType::Double;
        else if (IsPrefixOf(word, "float")) type = ConfigValueType::Float;
        else if (IsPrefixOf(word, "int")) type = ConfigValueType::Int;
        else {
            error = "unknown type \"" + std::string(word) + "\"";
            return false;
        }

        while (i < s.size() && IsSpace(s[i])) ++i;
        start = i;
        if (i < s.size() && (IsLetter(s[i]) || s[i] == '_')) {
            while (i < s.size() && IsNameChar(s[i])) ++i;
        }
        const std::string_view name = s.substr(start, i - start);
        if (name.empty()) {
            error = "bad name after \"" + std::string(word) + "\"";
            return false;
        }

        while (i < s.size() && IsSpace(s[i])) ++i;
        if (i >= s.size() || s[i] != '=') {
            error = "missing \"=\" after \"" + std::string(name) + "\"";
            return false;
        }
        ++i;
        while (i < s.size() && IsSpace(s[i])) ++i;

        ParsedValue value;
        if (!ParseValue(s.substr(i), value)) {
            error = "unreadable value for \"" + std::string(name) + "\"";
            return false;
        }
        // A whole number that its type cannot hold is as unreadable as one that is no number.
        const std::int64_t whole = IntegerPart(value);
        // The truncated value is what counts: 127.9 fits a char as 127, 128 does not, and
        // 3000000000 is refused for an int.
        if ((type == ConfigValueType::Char && (whole < INT8_MIN || whole > INT8_MAX)) ||
            (type == ConfigValueType::Int && (whole < INT32_MIN || whole > INT32_MAX))) {
            error = "value for \"" + std::string(name) + "\" is out of range for " +
                    (type == ConfigValueType::Char ? "a char" : "an int");
            return false;
        }
        // Whole numbers skip this test, since 64-bit integers end near 9.2e18, far inside the
        // float range.
        if (type == ConfigValueType::Float && value.floating &&
            std::fabs(value.number) > std::numeric_limits<float>::max()) {
            error = "value for \"" + std::string(name) + "\" is out of range for a float";
            return false;
        }
        AddConverted(type, name, value);
        return true;
    }

    // Takes a statement from pending if it holds a ';', or else appends one more line and looks
    // again. So statements may share a line, and one may span several. A read error or a bad
    // statement gives false; the end of the file is a success, even with an unfinished statement
    // left over.
    bool Parse(std::string_view path)
    {
        size_t linesRead = 0;
        std::string line;
        for (;;) {
            while (next < pending.size() && IsSpace(pending[next])) ++next, ++steps;
            // Only text not searched before is searched, so a statement that takes many lines to
            // reach its ';' costs its length, not its length times its lines.
            const size_t from = std::max(next, searched);
            const size_t end = pending.find(';', from);
            steps += (end == std::string::npos ? pending.size() : end + 1) - std::min(from, pending.size());
            if (end == std::string::npos) {
                // What is dropped is consumed text; what moves is the unfinished statement, which
                // starts on the last line read.
                pending.erase(0, next);
                // Set after the erase, because it counts from the new start of pending. The next
                // search then begins at the line about to be added.
                searched = pending.size();
                next = 0;
                if (!std::getline(file, line)) {
                    if (file.bad()) {
                        qlog::Printf("Config file \"%.*s\": read error after line %zu\n",
                                     static_cast<int>(path.size()), path.data(), linesRead);
                        return false;
                    }
                    if (!pending.empty()) {
                        qlog::Printf("Config file \"%.*s\": statement without \";\" at the end "
                                     "ignored\n", static_cast<int>(path.size()), path.data());
                    }
                    return true;
                }
                ++linesRead;
                // Cut before the text is split, so a ';' inside a comment ends no statement.
                const size_t comment = line.find("//");
                if (comment != std::string::npos) line.erase(comment);
                // The line end always separates, also where a comment was cut off.
                pending += line;
                pending += '\n';
                continue;
            }
            if (end == next) {  // an empty statement: ";" alone
                ++next;
                searched = next;
                continue;
            }
            std::string error;
            if (!ParseStatement(std::string_view(pending).substr(next, end - next), error)) {
                // The statement starts on the line that holds its first character.
                const size_t endsAfter =
                    static_cast<size_t>(std::count(pending.begin() + static_cast<long>(next),
                                                   pending.end(), '\n'));
                qlog::Printf("Config file \"%.*s\" line %zu: %s\n", static_cast<int>(path.size()),
                             path.data(), linesRead - endsAfter + 1, error.c_str());
                return false;
            }
            next = end + 1;
            searched = next;
        }
    }
};

ConfigFile::ConfigFile() : m_impl(std::make_unique<ConfigFileImpl>()) {}

ConfigFile::~ConfigFile() = default;

// The old values go before the file is opened, so when opening fails the lists are left empty.
bool ConfigFile::Load(std::string_view path)
{
    Clear();
    m_impl->steps = 0;
    if (!platform::OpenInput(m_impl->file, path)) {
        qlog::Printf("Config file \"%.*s\" could not be opened\n", static_cast<int>(path.size()),
                     path.data());
        m_impl->file.clear();
        return false;
    }
    const bool ok = m_impl->Parse(path);
    m_impl->file.close();
    m_impl->file.clear();
    m_impl->pending.clear();
    m_impl->next = 0;
    m_impl->searched = 0;
    return ok;
}

void ConfigFile::Clear()
{
    m_impl->Clear();
}

std::size_t ConfigFile::LastLoadSteps() const
{
    return m_impl->steps;
}

// Looks only in the list of the given type and converts nothing: a value declared as int is not
// found as a float. A larger destination is allowed, but only the size of the stored type is
// written. When the result is false the destination is untouched, so a caller can put a default
// there first.
bool ConfigFile::Get(ConfigValueType type, std::string_view name, void* destination,
                     std::size_t destinationSize) const
{
    if (!destination) return false;
    const void* value = nullptr;
    std::size_t size = 0;
    switch (type) {
    case ConfigValueType::Bool:
        value = ConfigFileImpl::Find(m_impl->bools, name);
        size = sizeof(bool);
        break;
    case ConfigValueType::Char:
        value = ConfigFileImpl::Find(m_impl->chars, name);
        size = sizeof(std::int8_t);
        break;
    case ConfigValueType::Int:
        value = ConfigFileImpl::Find(m_impl->ints, name);
        size = sizeof(std::int32_t);
        break;
    case ConfigValueType::Float:
        value = ConfigFileImpl::Find(m_impl->floats, name);
        size = sizeof(float);
        break;
    case ConfigValueType::Double:
        value = ConfigFileImpl::Find(m_impl->doubles, name);
        size = sizeof(double);
        break;
    }
    if (!value || destinationSize < size) return false;
    std::memcpy(destination, value, size);
    return true;
}

bool ConfigFile::Get(std::string_view name, bool& value) const
{
    return Get(ConfigValueType::Bool, name, &value, sizeof value);
}

bool ConfigFile::Get(std::string_view name, std::int8_t& value) const
{
    return Get(ConfigValueType::Char, name, &value, sizeof value);
}

bool ConfigFile::Get(std::string_view name, std::int32_t& value) const
{
    return Get(ConfigValueType::Int, name, &value, sizeof value);
}

bool ConfigFile::Get(std::string_view name, float& value) const
{
    return Get(ConfigValueType::Float, name, &value, sizeof value);
}

bool ConfigFile::Get(std::string_view name, double& value) const
{
    return Get(ConfigValueType::Double, name, &value, sizeof value);
}

// Adds an entry and replaces none: earlier ones of the same name are hidden from Get but still
// saved, ahead of the new one, so the newest also wins after a reload. source must point to a
// value of the given type, since the type alone decides how many bytes are read.
bool ConfigFile::Set(ConfigValueType type, std::string_view name, const void* source)
{
    if (!source) return false;
    if (!IsValidName(name)) {
        qlog::Printf("ConfigFile: \"%.*s\" is not a valid %s name\n",
                     static_cast<int>(name.size()), name.data(), TypeWord(type));
        return false;
    }
    switch (type) {
    case ConfigValueType::Bool: {
        // Read as a raw byte, because using a bool that holds anything but 0 or 1 is undefined.
        // Any non-zero byte counts as true.
        unsigned char byte = 0;
        std::memcpy(&byte, source, 1);
        ConfigFileImpl::Add(m_impl->bools, name, byte != 0);
        return true;
    }
    case ConfigValueType::Char: {
        std::int8_t value = 0;
        std::memcpy(&value, source, sizeof value);
        ConfigFileImpl::Add(m_impl->chars, name, value);
        return true;
    }
    case ConfigValueType::Int: {
        std::int32_t value = 0;
        std::memcpy(&value, source, sizeof value);
        ConfigFileImpl::Add(m_impl->ints, name, value);
        return true;
    }
    case ConfigValueType::Float: {
        float value = 0.0f;
        std::memcpy(&value, source, sizeof value);
        // Infinity and NaN would be saved as words such as "inf", which ParseValue does not read,
        // so the next Load would stop there. The break leads to the message after the switch.
        if (!std::isfinite(value)) break;
        ConfigFileImpl::Add(m_impl->floats, name, value);
        return true;
    }
    case ConfigValueType::Double: {
        double value = 0.0;
        std::memcpy(&value, source, sizeof value);
        if (!std::isfinite(value)) break;
        ConfigFileImpl::Add(m_impl->doubles, name, value);
        return true;
    }
    default:
        return false;
    }
    qlog::Printf("ConfigFile: %s \"%.*s\" is not a finite number\n", TypeWord(type),
                 static_cast<int>(name.size()), name.data());
    return false;
}

bool ConfigFile::Save(std::string_view path) const
{
    // Written whole or not at all: a save cut short leaves the settings that were there.
    std::string reason;
    const bool saved = platform::WriteFileWhole(path, [this](std::FILE* f) {
        std::fprintf(f, "//Automatically generated file\n\n");
        std::fprintf(f, "//Boolean values\n");
        for (const auto& [name, value] : m_impl->bools)
            std::fprintf(f, "bool %s = %s;\n", name.c_str(), value ? "true" : "false");
        std::fprintf(f, "\n//Character values\n");
        // Written as a number, since ParseValue knows no character literals: 'A' is saved as 65.
        for (const auto& [name, value] : m_impl->chars) std::fprintf(f, "char %s = %d;\n", name.c_str(), value);
        std::fprintf(f, "\n//Integer values\n");
        for (const auto& [name, value] : m_impl->ints) std::fprintf(f, "int %s = %d;\n", name.c_str(), value);
        std::fprintf(f, "\n//Floating Point values\n");
        // The format is %f followed by a plain f, so 0.5 becomes "0.500000f" and is read back at
        // float precision.
        for (const auto& [name, value] : m_impl->floats)
            std::fprintf(f, "float %s = %ff;\n", name.c_str(), static_cast<double>(value));
        std::fprintf(f, "\n//Double floating point values\n");
        for (const auto& [name, value] : m_impl->doubles)
            std::fprintf(f, "double %s = %lf;\n", name.c_str(), value);
        std::fprintf(f, "\n//End Auto Generated File\n");
        // The error flag stays set once a write has failed, so one test at the end covers the
        // writes before it.
        return !std::ferror(f);
    }, &reason);
    if (!saved) {
        qlog::Printf("Config file \"%.*s\" could not be written: %s\n", static_cast<int>(path.size()),
                     path.data(), reason.c_str());
    }
    return saved;
}
