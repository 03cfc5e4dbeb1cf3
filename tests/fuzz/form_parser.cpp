// The form parser over arbitrary bytes, with a form that takes each definition as a plain
// widget and configures it: the parse ends, each definition handed over is a kind and a name
// with their properties, no more definitions arrive than the text closes, and configuration
// takes any value text.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "ui/Form.h"
#include "ui/FormParser.h"

namespace {

bool IsName(const std::string& text)
{
    if (text.empty()) return false;
    const char c = text.front();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

class SpyForm : public gui::Form {
public:
    SpyForm()
    {
        SetEventHandler("Click", [](gui::Widget*) {});
        SetHandler("Move", gui::MouseMoveHandler([](gui::Widget*, int, int) {}));
    }
    void AddWidget(const std::string& kind, const std::string& name, const gui::PropertyMap& properties) override
    {
        FUZZ_CHECK(IsName(kind) && IsName(name));
        for (const auto& [key, value] : properties) FUZZ_CHECK(IsName(key));
        ++added;
        auto* widget = AddChild(std::make_unique<gui::Widget>());
        widget->SetName(name);
        widget->Configure(properties);
        FUZZ_CHECK(widget->GetText() == gui::GetProperty(properties, "Text", ""));
    }
    size_t added = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    gui::FormScanner scanner(in);
    SpyForm form;
    try {
        gui::FormParser parser(scanner, form);
        parser.ParseFile();
    } catch (const gui::ParseException& e) {
        FUZZ_CHECK(e.GetMessage() == "Parse error.");
        FUZZ_CHECK(e.GetPosition().first >= 1 && e.GetPosition().second >= 1);
    } catch (const gui::ScanException& e) {
        FUZZ_CHECK(e.GetLine() >= 1 && e.GetColumn() >= 1);
    }
    FUZZ_CHECK(form.added <= size_t(std::count(text.begin(), text.end(), '}')));
    FUZZ_CHECK(form.GetChildCount() == form.added);
    return 0;
}
