#pragma once

#include <deque>
#include <string>

#include "ui/FormScanner.h"
#include "ui/ParseException.h"
#include "ui/PropertyMap.h"

namespace gui {

class Form;

// Reads the definitions of one form file from its scanner and hands each to Form::AddWidget as
// soon as its closing brace is read: kind, name and properties. A syntax fault throws
// ParseException; a ScanException of the scanner passes through. Either way the widgets of the
// definitions before the fault stay in the form.
class FormParser {
public:
    FormParser(FormScanner& scanner, Form& form);
    ~FormParser();
    FormParser(const FormParser&) = delete;
    FormParser& operator=(const FormParser&) = delete;

    // Definitions while the next token is an Identifier; any other token ends the file.
    void ParseFile();

    // The next token, scanned on demand.
    const FormToken& LookAhead();
    void Consume();
    // The next token must be of this kind: it becomes the last matched token and is consumed;
    // otherwise ParseException at it.
    void Expect(FormTokenKind kind);
    std::string MatchIdentifier();
    // An Identifier or else a DottedName.
    std::string MatchKey();

private:
    void ParseDefinition();
    void ParseProperty();
    [[noreturn]] void Fail(const FormToken& at);

    FormScanner& m_scanner;
    std::deque<FormToken> m_queue;
    FormToken m_lastMatched;
    PropertyMap m_properties;
    Form& m_form;
};

}  // namespace gui
