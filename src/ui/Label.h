#pragma once

#include "ui/Widget.h"

namespace gui {

// A line of text whose top left corner is the rectangle's top left corner.
class Label : public Widget {
public:
    Label();
    ~Label() override;

    void Draw() override;
};

}  // namespace gui
