#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ui/ListItem.h"
#include "ui/Widget.h"

namespace gui {

class ScrollBar;

struct ListColumn {
    std::string caption;
    int32_t minWidth = 0;
    int32_t maxWidth = 128;
    int32_t width = 128;
};

// Rows of text in columns under a header. A press selects a row, a click on a caption sorts by
// that column (again: the other way round), and a scroll bar placed just right of the list, a
// sibling in the same form, picks the first row shown.
class ListView : public Widget {
public:
    static constexpr uint32_t kHeaderColor = 0xe0c0c0c0;
    static constexpr uint32_t kBodyColor = 0xd0ffffff;
    static constexpr uint32_t kCaptionColor = 0xffff3050;
    static constexpr uint32_t kSelectionColor = 0xd04040b0;
    static constexpr int32_t kScrollBarWidth = 16;
    static constexpr int32_t kMaxColumns = 64;

    // Orders two rows by the sort column and direction: true when a comes first.
    using Comparator = std::function<bool(const ListItem& a, const ListItem& b, int32_t column, bool descending)>;

    ListView();
    ~ListView() override;

    void Draw() override;
    void Configure(const PropertyMap& properties) override;
    void MouseDown(MouseButton button, int x, int y) override;
    // Remembers where the pointer was let go: a click on the header sorts by the column there.
    void MouseUp(MouseButton button, int x, int y) override;
    void Click() override;
    void KeyDown(uint8_t scanCode, uint8_t flags) override;
    void Layout() override;

    ListItem& AddItem();
    ListItem* GetItem(int32_t index);
    int32_t GetItemCount() const { return int32_t(m_rows.size()); }
    void Clear();
    void SelectItem(int32_t index);
    ListItem* GetSelectedItem();
    int32_t GetSelectedIndex() const { return m_selected; }
    void SetScrollBarVisible(bool visible);
    ScrollBar* GetScrollBar() const { return m_scrollBar; }

    std::deque<ListColumn>& Columns() { return m_columns; }
    const std::deque<ListColumn>& Columns() const { return m_columns; }
    void AutoSize();
    void UpdateScrollRange();
    void Sort();
    // Case-insensitive (ASCII) order of the rows' keys in the sort column.
    bool CompareRows(const ListItem& a, const ListItem& b) const;
    void SetComparator(Comparator comparator) { m_comparator = std::move(comparator); }
    int32_t GetSortColumn() const { return m_sortColumn; }
    bool IsSortDescending() const { return m_sortDescending; }
    float GetRowHeight() const { return m_rowHeight; }
    void SetRowHeight(float height) { m_rowHeight = height; }
    // What a header click at x does, and what a press at y selects (-1 for none), for tests of
    // the layout and for screens.
    int32_t ColumnAt(int x) const;
    int32_t RowAt(int y) const;
    SelectItemHandler& OnSelectItem() { return m_onSelectItem; }

    // The caption with the sort mark of its column.
    std::string CaptionText(int32_t column) const;

private:
    void ReadColumn(const PropertyMap& properties, int32_t index);
    int32_t VisibleRows() const;

    SelectItemHandler m_onSelectItem;
    Comparator m_comparator;
    std::deque<ListColumn> m_columns;
    std::deque<ListItem> m_rows;
    int32_t m_selected = -1;
    float m_rowHeight = 0.0f;
    ScrollBar* m_scrollBar = nullptr;  // owned by the parent form once it has joined it
    std::unique_ptr<ScrollBar> m_ownedScrollBar;  // until then, by the list
    int m_lastX = 0;  // the pointer at the last press or release on the list
    int m_lastY = 0;
    int32_t m_sortColumn = 0;
    bool m_sortDescending = false;
};

}  // namespace gui
