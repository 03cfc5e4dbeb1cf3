#pragma once

#include <cstdint>
#include <string>

namespace gui {

// What a token of a form file is. The parser compares kinds by these values.
enum class FormTokenKind : int {
    EndOfInput = 0,
    Identifier = 1,
    Real = 2,
    Integer = 3,
    String = 4,
    Tuple = 5,       // "( 1 , 2 )" on one line, kept as written
    Index = 6,       // "[3]" standing alone
    DottedName = 7,  // "Font.Color", "Column[0].Width"
    Equals = 8,
    Comma = 9,
    LeftBrace = 10,
    RightBrace = 11,
    LeftParen = 12,  // a "(" at the end of a line or of the file
    RightParen = 13,
    Newline = 15,    // consumed by the scanner, never delivered
    Comment = 16,    // consumed by the scanner, never delivered
};

// One token with the position of its first character (line and column from 1). A string's text
// is what stands between its quotes; every other token's text is its characters as written.
struct FormToken {
    FormTokenKind kind = FormTokenKind::EndOfInput;
    int32_t line = 1;
    int32_t column = 1;
    std::string text;

    const std::string& GetText() const { return text; }
};

const char* FormTokenKindName(FormTokenKind kind);

}  // namespace gui
