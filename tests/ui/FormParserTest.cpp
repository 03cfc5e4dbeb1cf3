/*
 * Feeds form text through a FormScanner and a FormParser into a SpyForm, then checks which
 * definitions come out and where errors are placed. Parse builds that chain for one text, and
 * SpyForm overrides AddWidget so that finished definitions collect in a vector. ParseErrorAt takes
 * the same path and turns a ParseException into its line and column. Because definitions are
 * handed over one at a time, the tests also see what had arrived before a failure.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/Form.h"
#include "ui/FormParser.h"

using gui::FormParser;
using gui::FormScanner;
using gui::ParseException;
using gui::PropertyMap;
using gui::ScanException;

namespace {

struct Definition {
    std::string kind;
    std::string name;
    PropertyMap properties;
};

// Records the definitions the parser hands over instead of making widgets.
class SpyForm : public gui::Form {
public:
    // Stores copies: the parser empties its property map between definitions, so a kept reference
    // would lose the values.
    void AddWidget(const std::string& kind, const std::string& name, const PropertyMap& properties) override
    {
        definitions.push_back({kind, name, properties});
    }
    std::vector<Definition> definitions;
};

// The form belongs to the caller, so the definitions delivered before an exception can still be
// inspected after the stack unwinds.
void Parse(const std::string& text, SpyForm& form)
{
    std::istringstream in(text);
    FormScanner scanner(in);
    FormParser parser(scanner, form);
    parser.ParseFile();
}

// The position of the parse error, or (0, 0) when the text parses.
std::pair<int32_t, int32_t> ParseErrorAt(const std::string& text, SpyForm& form)
{
    // A ScanException is not caught here and fails the calling test, so a bad character cannot
    // pass for a parse error.
    try {
        Parse(text, form);
    } catch (const ParseException& e) {
        EXPECT_EQ(e.GetMessage(), "Parse error.");
        EXPECT_EQ(e.Format(), std::to_string(e.GetPosition().first) + ":" + std::to_string(e.GetPosition().second) +
                                  ": Parse error.");
        return e.GetPosition();
    }
    // Lines and columns count from 1, so this pair cannot be mistaken for a real position.
    return {0, 0};
}

TEST(FormParserTest, DefinitionsReachTheFormInFileOrderWithTheirValueTexts)
{
    SpyForm form;
    // Values arrive as token text: a string loses its quotes, while a tuple keeps its parentheses
    // and inner blanks. Line ends do not separate properties, as the line with three of them
    // shows.
    Parse("// a caption and a button\n"
          "Label Title {\n"
          "    Bounds = ( 20 , 300 , 20 , 40 )\n"
          "    Text = \"Cancel\"\n"
          "    Font.Color = 0xffffffff\n"
          "    Scale = 1.5 Kind = Word Column[0].Width = 100\n"
          "}\n"
          "Button Cancel { OnClick = CancelClick }\n",
          form);
    ASSERT_EQ(form.definitions.size(), 2u);
    EXPECT_EQ(form.definitions[0].kind, "Label");
    EXPECT_EQ(form.definitions[0].name, "Title");
    const PropertyMap expected = {
        {"Bounds", "( 20 , 300 , 20 , 40 )"}, {"Text", "Cancel"},     {"Font.Color", "0xffffffff"},
        {"Scale", "1.5"},                     {"Kind", "Word"},       {"Column[0].Width", "100"},
    };
    EXPECT_EQ(form.definitions[0].properties, expected);
    EXPECT_EQ(form.definitions[1].kind, "Button");
    EXPECT_EQ(form.definitions[1].properties, (PropertyMap{{"OnClick", "CancelClick"}}));
}

TEST(FormParserTest, EmptyFilesAndEmptyBodies)
{
    for (const char* text : {"", "   \n// only a comment\n"}) {
        SpyForm form;
        Parse(text, form);
        EXPECT_TRUE(form.definitions.empty());
    }
    SpyForm form;
    Parse("Label A {}\nLabel B { }", form);
    ASSERT_EQ(form.definitions.size(), 2u);
    EXPECT_TRUE(form.definitions[0].properties.empty());
    EXPECT_TRUE(form.definitions[1].properties.empty());
}

TEST(FormParserTest, AKeyGivenTwiceKeepsTheLaterValue)
{
    SpyForm form;
    Parse("Label A { Text = \"first\" Text = \"second\" }\nLabel B { Other = 1 }", form);
    ASSERT_EQ(form.definitions.size(), 2u);
    EXPECT_EQ(form.definitions[0].properties, (PropertyMap{{"Text", "second"}}));
    // The map is emptied between definitions.
    EXPECT_EQ(form.definitions[1].properties, (PropertyMap{{"Other", "1"}}));
}

TEST(FormParserTest, ATokenThatCannotBeginADefinitionEndsTheFile)
{
    // Nothing after the stray brace is read: neither the definition nor the bad character.
    for (const char* text : {"Label A {}\n}\nLabel B {}\n%", "Label A {}\n5 Label B {}", "Label A {} \"x\" Label B {}"}) {
        SCOPED_TRACE(text);
        SpyForm form;
        EXPECT_EQ(ParseErrorAt(text, form), (std::pair<int32_t, int32_t>{0, 0}));
        // The second definition is well formed, so a count of 2 would mean the parser had carried
        // on past the stray token.
        ASSERT_EQ(form.definitions.size(), 1u);
        EXPECT_EQ(form.definitions[0].name, "A");
    }
}

struct ErrorCase {
    const char* name;
    std::string text;
    std::pair<int32_t, int32_t> at;
    size_t definitionsBefore;
};

TEST(FormParserTest, SyntaxErrorsAtTheTokenWhereTheyAreSeen)
{
    // Positions are those of the offending token's first character. In the second case the string
    // fills columns 18 to 20, so the missing brace is noticed at the end of input, column 21. In
    // the last case two definitions are complete before the '=' at 3:12 fails.
    const std::vector<ErrorCase> cases = {
        {"no closing brace at the end of the file", "Label A {\n  Text = \"x\"\n", {3, 1}, 0},
        {"no closing brace, no line end", "Label A { Text = \"x\"", {1, 21}, 0},
        {"a value that is a dotted name", "Label A { Text = Font.Color }", {1, 18}, 0},
        {"a value that is an index", "Label A { Text = [3] }", {1, 18}, 0},
        {"a value that is a parenthesis", "Label A { Bounds = (\n1 }", {1, 20}, 0},
        {"a value that is a comma", "Label A { Text = , }", {1, 18}, 0},
        {"a value missing before the brace", "Label A { Text = }", {1, 18}, 0},
        {"a key that is a number", "Label A {\n 5 = 3\n}", {2, 2}, 0},
        {"no equals sign", "Label A { Text \"x\" }", {1, 16}, 0},
        {"no brace after the name", "Label A Text = 1", {1, 9}, 0},
        {"no name", "Label { }", {1, 7}, 0},
        {"the third definition fails", "Label A {}\nLabel B { Text = \"b\" }\nButton C { = }", {3, 12}, 2},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpyForm form;
        EXPECT_EQ(ParseErrorAt(c.text, form), c.at);
        EXPECT_EQ(form.definitions.size(), c.definitionsBefore);
    }
}

TEST(FormParserTest, ScanErrorsPassThroughUnchanged)
{
    SpyForm form;
    try {
        Parse("Label A {}\nLabel B { Text = %", form);
        ADD_FAILURE() << "no failure";
    } catch (const ScanException& e) {
        EXPECT_EQ(e.Format(), "2:18: Unexpected character '%'.");
    }
    // The definition finished before the bad character has already reached the form and stays
    // there.
    ASSERT_EQ(form.definitions.size(), 1u);
}

}  // namespace
