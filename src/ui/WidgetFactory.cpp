/*
 * Keeps one process-wide map from kind name to creator, which Register fills and Create and Knows
 * look up.
 */
#include "ui/WidgetFactory.h"

#include <map>

#include "ui/Widget.h"

namespace gui {
namespace {

std::map<std::string, WidgetFactory::Creator>& Creators()
{
    // Built on first use, so a Register call during static initialisation finds the map ready.
    static std::map<std::string, WidgetFactory::Creator> creators;
    return creators;
}

}  // namespace

void WidgetFactory::Register(const std::string& kind, Creator creator)
{
    Creators()[kind] = std::move(creator);
}

std::unique_ptr<Widget> WidgetFactory::Create(const std::string& kind)
{
    const auto it = Creators().find(kind);
    // An empty creator counts as unknown here, though Knows still reports its kind.
    if (it == Creators().end() || !it->second) return nullptr;
    return it->second();
}

bool WidgetFactory::Knows(const std::string& kind)
{
    return Creators().count(kind) != 0;
}

}  // namespace gui
