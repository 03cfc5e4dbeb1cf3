/*
 * Draws a list of text rows in columns and handles its input: a left press selects a row, a click
 * in the header sorts. Presses and releases store the pointer position, which Click reads because
 * it gets no coordinates of its own. Draw and RowAt share one geometry, a header one row high and
 * then the rows from the scroll bar's position on. Layout hands the bar to the parent form and
 * places it; AddItem renews its range from the row count.
 */
#include "ui/ListView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/Application.h"
#include "app/Log.h"
#include "render/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"
#include "ui/Form.h"
#include "ui/ScrollBar.h"
#include "ui/Units.h"

namespace gui {

namespace {

// GetCell returns a reference, so the text for a missing cell has to outlive the call.
const std::string kNoText;

// Column 0 sorts by the row's own text and column n by cell n - 1; a row without that cell gets an
// empty key, which is less than any other.
const std::string& SortKey(const ListItem& row, int32_t column)
{
    if (column <= 0) return row.GetText();
    return row.GetCell(size_t(column - 1));
}

// Character by character after ASCII upper-casing; a prefix is the lesser.
bool KeyLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // toupper is undefined for negative values other than EOF, and a plain char may hold them,
        // hence the cast.
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

// The layout must agree with QuadVertexFormat, under which Draw passes these vertices with this
// struct's size as the stride.
struct ColorVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

}  // namespace

const std::string& ListItem::GetCell(size_t i) const
{
    return i < m_cells.size() ? m_cells[i] : kNoText;
}

ListView::ListView()
{
    // Without a font the height stays 0, a case that VisibleRows, RowAt and Draw each test for.
    if (DefaultFont) {
        int w = 0, h = 0;
        if (platform::Succeeded(DefaultFont->MeasureTextPixels("W", &w, &h))) m_rowHeight = float(h);
    }
    m_ownedScrollBar = std::make_unique<ScrollBar>();
    m_scrollBar = m_ownedScrollBar.get();
    m_scrollBar->SetRange(0, 0);
}

ListView::~ListView() = default;

void ListView::ReadColumn(const PropertyMap& properties, int32_t index)
{
    const std::string key = "Column[" + std::to_string(index) + "].";
    ListColumn& c = m_columns[size_t(index)];
    c.caption = GetProperty(properties, key + "Caption", "");
    c.maxWidth = GetPropertyInt(properties, key + "MaxWidth", 128);
    // A minimum above the maximum is lowered to it: MinWidth 150 with MaxWidth 100 gives 100.
    c.minWidth = std::min(GetPropertyInt(properties, key + "MinWidth", 0), c.maxWidth);
    c.width = GetPropertyInt(properties, key + "Width", 128);
}

void ListView::Configure(const PropertyMap& properties)
{
    int32_t count = GetPropertyInt(properties, "ColumnCount", 1);
    // A column count from a file is only believed up to what a screen could show.
    if (count < 0 || count > kMaxColumns) {
        qlog::Printf("ERROR: <ListView::Configure> \"%s\": a column count of %d is refused; 1 column is used.\n",
                     m_name.c_str(), int(count));
        count = 1;
    }
    SetScrollBarVisible(GetPropertyBool(properties, "ScrollBar", true));
    m_columns.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) ReadColumn(properties, i);
    const std::string onSelect = GetProperty(properties, "OnSelectItem", "");
    if (m_parent && !onSelect.empty())
        m_parent->BindSelectItemHandler(onSelect, m_onSelectItem, "OnSelectItem of \"" + m_name + "\"");
    Widget::Configure(properties);
    if (GetPropertyBool(properties, "AutoSize", false)) AutoSize();
    else Layout();
}

void ListView::AutoSize()
{
    int64_t width = 0;
    for (const ListColumn& c : m_columns) width += c.width;
    // The sum is made in 64 bits and clamped, so wide columns cannot overflow the coordinate. With
    // left 10 and widths 128 and 60 the right edge becomes 198.
    m_right = int32_t(std::clamp<int64_t>(int64_t(m_left) + width, INT32_MIN, INT32_MAX));
    Layout();
}

void ListView::Layout()
{
    if (m_scrollBar) {
        // The move happens once, when both list and form exist; m_scrollBar stays as a plain
        // pointer to the bar the form now owns.
        if (!m_scrollBar->GetParent() && m_parent) {
            // The bar becomes the list's sibling: its form draws it and feeds it input, and owns it.
            m_parent->AddChild(std::move(m_ownedScrollBar));
        }
        m_scrollBar->SetBounds(m_right, UnitSum(m_right, kScrollBarWidth), m_top, m_bottom);
    }
    Widget::Layout();
}

int32_t ListView::VisibleRows() const
{
    // Without a font the rows have no height: none of them fits.
    if (m_rowHeight <= 0.0f) return 0;
    // The height counted includes the header, which is made up for by Draw letting the last row
    // hang below the edge: height 100 and row height 16 give 6, and Draw starts 6 rows, at 16 to
    // 96. The upper limit keeps the cast in range, since INT32_MAX itself would round up to 2^31
    // as a float.
    return int32_t(std::clamp(std::floor(float(UnitDifference(m_bottom, m_top)) / m_rowHeight), 0.0f, float(INT32_MAX / 2)));
}

void ListView::UpdateScrollRange()
{
    if (m_scrollBar) m_scrollBar->SetRange(0, int32_t(int64_t(m_rows.size()) - VisibleRows()));
}

// The reference stays good while further rows are added, because a deque does not move its
// elements when it grows at the end. Sort may put another row's content behind it, and Clear ends
// it. New rows go last; a sorted list needs another Sort call.
ListItem& ListView::AddItem()
{
    m_rows.emplace_back();
    m_rows.back().ReserveCells(m_columns.size());
    UpdateScrollRange();
    return m_rows.back();
}

ListItem* ListView::GetItem(int32_t index)
{
    if (index < 0 || size_t(index) >= m_rows.size()) return nullptr;
    return &m_rows[size_t(index)];
}

void ListView::Clear()
{
    m_rows.clear();
    m_selected = -1;
}

void ListView::SelectItem(int32_t index)
{
    // An index out of range keeps the old selection and calls no handler. MouseDown relies on
    // this, as RowAt can name a row past the last one.
    if (index < 0 || size_t(index) >= m_rows.size()) return;
    m_selected = index;
    if (m_onSelectItem) m_onSelectItem(this, m_rows[size_t(index)], true);
}

ListItem* ListView::GetSelectedItem()
{
    return GetItem(m_selected);
}

void ListView::SetScrollBarVisible(bool visible)
{
    if (m_scrollBar) m_scrollBar->SetVisible(visible);
}

int32_t ListView::RowAt(int y) const
{
    const float below = float(UnitDifference(y, m_top));
    if (m_rowHeight <= 0.0f || below <= m_rowHeight) return -1;
    const int64_t position = m_scrollBar ? m_scrollBar->GetPosition() : 0;
    // The - 1 takes off the header. With row height 16, position 3 and a press 40 below the top,
    // floor(2.5) is 2 and the row is 3 + 2 - 1 = 4.
    const int64_t row = position + int64_t(std::floor(below / m_rowHeight)) - 1;
    return int32_t(std::clamp<int64_t>(row, -1, INT32_MAX));
}

int32_t ListView::ColumnAt(int x) const
{
    int64_t x0 = m_left;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int64_t x1 = x0 + m_columns[i].width;
        // Both ends are excluded, so a click exactly on a column line belongs to no column and
        // Click ignores it.
        if (x > x0 && x < x1) return int32_t(i);
        x0 = x1;
    }
    return -1;
}

void ListView::MouseUp(MouseButton button, int x, int y)
{
    m_lastX = x;
    m_lastY = y;
    Widget::MouseUp(button, x, y);
}

void ListView::MouseDown(MouseButton button, int x, int y)
{
    m_lastX = x;
    m_lastY = y;
    if (button == MouseButton::Left) {
        const int32_t row = RowAt(y);
        if (row >= 0) SelectItem(row);
    }
    Widget::MouseDown(button, x, y);
}

void ListView::Click()
{
    const int x = m_lastX;
    const int y = m_lastY;
    // The same limit as in RowAt: what is not a row is header. Header clicks sort and do not reach
    // Widget::Click.
    if (float(UnitDifference(y, m_top)) > m_rowHeight) {
        Widget::Click();
        return;
    }
    const int32_t column = ColumnAt(x);
    if (column < 0) return;
    // Column 0 is the sort column from the start, so the first click on its caption already gives
    // descending order.
    if (column == m_sortColumn) {
        m_sortDescending = !m_sortDescending;
    } else {
        m_sortColumn = column;
        m_sortDescending = false;
    }
    Sort();
}

void ListView::KeyDown(uint8_t scanCode, uint8_t flags)
{
    Widget::KeyDown(scanCode, flags);
}

bool ListView::CompareRows(const ListItem& a, const ListItem& b) const
{
    const std::string& ka = SortKey(a, m_sortColumn);
    const std::string& kb = SortKey(b, m_sortColumn);
    // Descending swaps the arguments instead of negating the result; negated, two equal rows would
    // each come before the other, which std::sort does not allow.
    return m_sortDescending ? KeyLess(kb, ka) : KeyLess(ka, kb);
}

void ListView::Sort()
{
    // A comparator set by a screen must apply the direction itself and be a strict ordering too.
    // Rows with equal keys may end in any order, since std::sort is not stable.
    if (m_comparator) {
        std::sort(m_rows.begin(), m_rows.end(), [this](const ListItem& a, const ListItem& b) {
            return m_comparator(a, b, m_sortColumn, m_sortDescending);
        });
    } else {
        std::sort(m_rows.begin(), m_rows.end(), [this](const ListItem& a, const ListItem& b) { return CompareRows(a, b); });
    }
}

std::string ListView::CaptionText(int32_t column) const
{
    if (column < 0 || size_t(column) >= m_columns.size()) return {};
    std::string text = m_columns[size_t(column)].caption;
    if (column == m_sortColumn) text += m_sortDescending ? " [v]" : " [^]";
    return text;
}

void ListView::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    const float left = float(m_left), right = float(m_right), top = float(m_top), bottom = float(m_bottom);
    const float rh = m_rowHeight;
    using platform::gfx::PrimitiveType;
    device->SetFVF(QuadVertexFormat());
    device->SetTexture(0, nullptr);

    // Header band and body: four triangles over eight vertices.
    const ColorVertex bands[8] = {
        {left, top, 0, kHeaderColor, 0, 0},        {right, top, 0, kHeaderColor, 1, 0},
        {left, top + rh, 0, kHeaderColor, 0, 1},   {right, top + rh, 0, kHeaderColor, 1, 1},
        {left, top + rh, 0, kBodyColor, 0, 0},     {right, top + rh, 0, kBodyColor, 1, 0},
        {left, bottom, 0, kBodyColor, 0, 1},       {right, bottom, 0, kBodyColor, 1, 1},
    };
    // Each band is two triangles sharing a diagonal. The bands have separate vertices at their
    // common edge because their colours differ there.
    const uint16_t bandIndices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 8, 4, bandIndices,
                                   platform::gfx::IndexFormat::Index16, bands, sizeof(ColorVertex));

    // Column lines.
    if (!m_columns.empty()) {
        std::vector<ColorVertex> lines;
        lines.reserve(m_columns.size() * 2);
        float x = left;
        for (const ListColumn& c : m_columns) {
            x += float(c.width);
            lines.push_back({x, top, 0, 0xff000000, 0, 0});
            lines.push_back({x, bottom, 0, 0xff000000, 0, 0});
        }
        device->DrawPrimitiveUP(PrimitiveType::LineList, uint32_t(m_columns.size()), lines.data(), sizeof(ColorVertex));
    }

    if (!DefaultFont) return;
    // Text stays inside the list; the last row shown may reach one row below the bottom edge.
    ClipRect clip(device, left, top, right, bottom + std::max(rh, 0.0f));
    float x = left;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        DefaultFont->DrawTextAligned(x, top, kCaptionColor, CaptionText(int32_t(i)).c_str(), 0);
        x += float(m_columns[i].width);
    }
    // With no row height y would never advance and all rows would be drawn on top of each other.
    if (rh <= 0.0f) return;
    float y = top + rh;
    const size_t cellColumns = m_columns.empty() ? 0 : m_columns.size() - 1;
    // A negative position is raised to 0 before the cast, which would otherwise turn it into a
    // huge index.
    for (size_t r = size_t(std::max(0, m_scrollBar ? m_scrollBar->GetPosition() : 0)); r < m_rows.size(); ++r) {
        if (y > bottom) break;
        const ListItem& row = m_rows[r];
        if (int64_t(r) == m_selected) {
            // Text has been drawn since the untextured quad state was last set, so it is set
            // again.
            device->SetFVF(QuadVertexFormat());
            device->SetTexture(0, nullptr);
            DrawQuad(left, right, y, y + rh, kSelectionColor);
        }
        DefaultFont->DrawTextAligned(left, y, 0xff000000, row.GetText().c_str(), 0);
        float cx = left;
        // Column 0 shows the row's text, so 3 columns leave room for 2 cells; further cells are
        // kept but not drawn.
        const size_t cells = std::min(row.GetCellCount(), cellColumns);
        for (size_t i = 0; i < cells; ++i) {
            cx += float(m_columns[i].width);
            DefaultFont->DrawTextAligned(cx, y, 0xff000000, row.GetCell(i).c_str(), 0);
        }
        y += rh;
    }
}

}  // namespace gui
