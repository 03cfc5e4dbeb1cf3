#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace gui {

// A form file that cannot be split into tokens: the message and the position at which the
// failing token began.
class ScanException : public std::exception {
public:
    ScanException(int32_t line, int32_t column, std::string message)
        : m_line(line), m_column(column), m_message(std::move(message))
    {
    }
    ~ScanException() override = default;
    ScanException(const ScanException&) = default;
    ScanException& operator=(const ScanException&) = default;

    const char* what() const noexcept override { return m_message.c_str(); }
    // "line:column: message".
    virtual std::string Format() const;
    virtual const std::string& GetMessage() const { return m_message; }

    int32_t GetLine() const { return m_line; }
    int32_t GetColumn() const { return m_column; }

private:
    int32_t m_line;
    int32_t m_column;
    std::string m_message;
};

}  // namespace gui
