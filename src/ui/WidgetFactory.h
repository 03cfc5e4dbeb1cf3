#pragma once

#include <functional>
#include <memory>
#include <string>

namespace gui {

class Widget;

// The process-wide registry of widget kinds that form files name ("Button", "Label", ...): kind
// name to a creator of a new, unconfigured widget of that kind.
class WidgetFactory {
public:
    using Creator = std::function<std::unique_ptr<Widget>()>;

    // Adds the kind, or replaces its creator.
    static void Register(const std::string& kind, Creator creator);
    // A new widget of the kind; null for a kind nobody registered.
    static std::unique_ptr<Widget> Create(const std::string& kind);
    static bool Knows(const std::string& kind);
    // Registers the standard kinds (Button, Edit, ListView, ScrollBar, Image, Label, ScrollBox,
    // MessageWindow); the desktop calls it once. Defined beside those widgets
    // (StandardWidgets.cpp).
    static void RegisterAll();
};

}  // namespace gui
