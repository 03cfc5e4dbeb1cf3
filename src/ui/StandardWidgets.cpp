#include "ui/WidgetFactory.h"

#include <memory>

#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ListView.h"
#include "ui/MessageWindow.h"
#include "ui/ScrollBar.h"
#include "ui/ScrollBox.h"

namespace gui {

// The kinds that form files name. Images and labels start inactive (their constructors say so),
// so the keyboard focus never rests on them unless a file asks.
void WidgetFactory::RegisterAll()
{
    Register("Button", [] { return std::make_unique<Button>(); });
    Register("Edit", [] { return std::make_unique<Edit>(); });
    Register("ListView", [] { return std::make_unique<ListView>(); });
    Register("ScrollBar", [] { return std::make_unique<ScrollBar>(); });
    Register("Image", [] { return std::make_unique<Image>(); });
    Register("Label", [] { return std::make_unique<Label>(); });
    Register("ScrollBox", [] { return std::make_unique<ScrollBox>(); });
    Register("MessageWindow", [] { return std::make_unique<MessageWindow>(MessageWindow::kDefaultCapacity); });
}

}  // namespace gui
