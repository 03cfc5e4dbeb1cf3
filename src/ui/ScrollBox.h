#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "render/TextureHandle.h"
#include "ui/Widget.h"

namespace gui {

struct ScrollBoxItem {
    std::string text;
    int32_t value = 0;
};

// A spin selector: one line showing the current entry, with an arrow at each end; a click on the
// left half steps back, elsewhere forward, wrapping round at both ends.
class ScrollBox : public Widget {
public:
    enum Side : int32_t { kLeft = 0, kRight = 1, kNone = 2 };
    static constexpr int32_t kArrowWidth = 16;

    ScrollBox();
    ~ScrollBox() override;

    void Draw() override;
    void Configure(const PropertyMap& properties) override;
    void MouseMove(int x, int y) override;
    void Click() override;
    void Exit() override;

    void AddItem(const ScrollBoxItem& item) { m_items.push_back(item); }
    // (no, 0) then (yes, 1).
    void AddPair(const std::string& textFor1, const std::string& textFor0);
    // The numbers first .. end - 1, each its own value.
    void SetNumberRange(int32_t first, int32_t end);
    void SetIndex(int32_t index);
    int32_t GetIndex() const { return m_index; }
    const ScrollBoxItem* GetCurrentItem() const;
    const std::deque<ScrollBoxItem>& GetItems() const { return m_items; }
    void ClearItems()
    {
        m_items.clear();
        m_index = 0;
    }
    int32_t GetHoveredSide() const { return m_hovered; }
    ClickHandler& OnChange() { return m_onChange; }

private:
    ClickHandler m_onChange;
    std::deque<ScrollBoxItem> m_items;
    int32_t m_index = 0;
    int32_t m_hovered = kNone;
    TextureHandle m_arrow;
    TextureHandle m_arrowLit;
};

}  // namespace gui
