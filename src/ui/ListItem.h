#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

// One row of a list view: the first column's text, the following columns' cells and a value of
// the screen's own (an index, a key code, ...).
struct ListItem {
public:
    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }
    void AddCell(const std::string& text) { m_cells.push_back(text); }
    // Replaces cell i when the row has it.
    void SetCell(size_t i, const std::string& text)
    {
        if (i < m_cells.size()) m_cells[i] = text;
    }
    // Cell i, or an empty text when the row has none.
    const std::string& GetCell(size_t i) const;
    size_t GetCellCount() const { return m_cells.size(); }
    void ReserveCells(size_t n) { m_cells.reserve(n); }
    int32_t GetData() const { return m_data; }
    void SetData(int32_t value) { m_data = value; }

private:
    std::string m_text;
    std::vector<std::string> m_cells;  // cell 0 is column 1
    int32_t m_data = 0;
};

}  // namespace gui
