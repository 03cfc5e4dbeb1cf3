#include "ui/WidgetFactory.h"

namespace gui {

// The standard kinds register here, each as
//     WidgetFactory::Register("Button", [] { return std::make_unique<Button>(); });
void WidgetFactory::RegisterAll()
{
}

}  // namespace gui
