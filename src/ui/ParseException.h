#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace gui {

// A form file whose tokens do not make definitions: always "Parse error." at the token where the
// fault was seen.
class ParseException : public std::exception {
public:
    static constexpr const char* kMessage = "Parse error.";

    ParseException(int32_t line, int32_t column) : m_line(line), m_column(column), m_message(kMessage) {}
    ~ParseException() override = default;
    ParseException(const ParseException&) = default;
    ParseException& operator=(const ParseException&) = default;

    const char* what() const noexcept override { return m_message.c_str(); }
    // "line:column: Parse error.", for example "12:5: Parse error.".
    virtual std::string Format() const;
    virtual const std::string& GetMessage() const { return m_message; }
    // Line, then column.
    virtual std::pair<int32_t, int32_t> GetPosition() const { return {m_line, m_column}; }

private:
    int32_t m_line;
    int32_t m_column;
    std::string m_message;
};

}  // namespace gui
