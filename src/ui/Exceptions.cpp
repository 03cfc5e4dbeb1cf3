#include "ui/ParseException.h"
#include "ui/ScanException.h"

namespace gui {

std::string ScanException::Format() const
{
    return std::to_string(m_line) + ":" + std::to_string(m_column) + ": " + m_message;
}

std::string ParseException::Format() const
{
    return std::to_string(m_line) + ":" + std::to_string(m_column) + ": " + m_message;
}

}  // namespace gui
