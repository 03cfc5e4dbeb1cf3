/*
 * Turns the scanner's tokens into widgets by recursive descent with one token of look-ahead.
 * ParseFile loops over definitions, ParseDefinition reads kind, name and braces, and ParseProperty
 * collects key and value pairs into m_properties, which go to the form at the closing brace.
 * Expect is the step they share: it checks the next token, keeps a copy in m_lastMatched and
 * consumes it, so a token's text must be taken before the next Expect.
 */
#include "ui/FormParser.h"

#include "ui/Form.h"

namespace gui {

FormParser::FormParser(FormScanner& scanner, Form& form) : m_scanner(scanner), m_form(form)
{
}

FormParser::~FormParser() = default;

const FormToken& FormParser::LookAhead()
{
    if (m_queue.empty()) {
        m_queue.emplace_back();
        try {
            m_scanner.NextToken(m_queue.back());
        } catch (...) {
            // Without this the empty token would stay queued, and the next call would return it as
            // if it had been scanned.
            m_queue.pop_back();
            throw;
        }
    }
    return m_queue.front();
}

void FormParser::Consume()
{
    LookAhead();
    m_queue.pop_front();
}

void FormParser::Fail(const FormToken& at)
{
    throw ParseException(at.line, at.column);
}

void FormParser::Expect(FormTokenKind kind)
{
    const FormToken& next = LookAhead();
    if (next.kind != kind) Fail(next);
    // Copied before Consume, because next refers to the queue entry that Consume removes.
    m_lastMatched = next;
    Consume();
}

std::string FormParser::MatchIdentifier()
{
    Expect(FormTokenKind::Identifier);
    return m_lastMatched.text;
}

std::string FormParser::MatchKey()
{
    // Any kind but these two fails as a missing DottedName, at that token's position.
    Expect(LookAhead().kind == FormTokenKind::Identifier ? FormTokenKind::Identifier : FormTokenKind::DottedName);
    return m_lastMatched.text;
}

void FormParser::ParseFile()
{
    // Whatever cannot begin a definition ends the file, without a fault: nothing after it is
    // read.
    while (LookAhead().kind == FormTokenKind::Identifier) {
        // Properties of one definition must not carry over into the next.
        m_properties.clear();
        ParseDefinition();
    }
}

void FormParser::ParseDefinition()
{
    const std::string kind = MatchIdentifier();
    const std::string name = MatchIdentifier();
    Expect(FormTokenKind::LeftBrace);
    for (;;) {
        const FormTokenKind next = LookAhead().kind;
        if (next != FormTokenKind::Identifier && next != FormTokenKind::DottedName) break;
        ParseProperty();
    }
    Expect(FormTokenKind::RightBrace);
    m_form.AddWidget(kind, name, m_properties);
}

void FormParser::ParseProperty()
{
    const std::string key = MatchKey();
    Expect(FormTokenKind::Equals);
    const FormTokenKind kind = LookAhead().kind;
    switch (kind) {
    case FormTokenKind::Identifier:
    case FormTokenKind::Integer:
    case FormTokenKind::Real:
    case FormTokenKind::String:
        Expect(kind);
        break;
    default:
        // Also the error path: a token of any other kind, such as a brace, is no Tuple and throws
        // here.
        Expect(FormTokenKind::Tuple);
        break;
    }
    // A key given twice keeps the later value.
    m_properties[key] = m_lastMatched.text;
}

}  // namespace gui
