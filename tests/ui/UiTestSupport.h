/*
 * Records the virtual calls a widget receives, so that tests can compare a list of strings. Each
 * override of the probe first adds a line such as "P: Click" to the journal it was given and then,
 * except for drawing and layout, runs the base version. Probes made through the widget factory
 * share one static journal, which keeps its entries from one test to the next until a test clears
 * it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Form.h"
#include "ui/WidgetFactory.h"

namespace uitest {

// A widget that writes every virtual call it receives into a journal, then does what the base
// does (so its handlers still run).
class ProbeWidget : public gui::Widget {
public:
    explicit ProbeWidget(std::vector<std::string>* journal = nullptr) : m_journal(journal) {}

    void SetText(const std::string& text) override
    {
        // The bounds are read before the base runs, so the entry shows whether the rectangle had
        // already been set when the text arrived.
        Note("SetText " + text + BoundsNote());
        Widget::SetText(text);
    }
    void SetVisible(bool visible) override
    {
        Note(std::string("SetVisible ") + (visible ? "1" : "0"));
        Widget::SetVisible(visible);
    }
    void SetActive(bool active) override
    {
        Note(std::string("SetActive ") + (active ? "1" : "0"));
        Widget::SetActive(active);
    }
    void Draw() override { Note("Draw"); }
    // Neither this nor Draw calls the base. The suffix " bound" appears when a click handler is in
    // place, which lets a test see that handlers are bound before the layout.
    void Layout() override { Note(std::string("Layout") + (m_onClick ? " bound" : "")); }
    void MouseDown(gui::MouseButton b, int x, int y) override
    {
        Note("MouseDown " + std::to_string(int(b)));
        Widget::MouseDown(b, x, y);
    }
    void MouseUp(gui::MouseButton b, int x, int y) override
    {
        Note("MouseUp " + std::to_string(int(b)));
        Widget::MouseUp(b, x, y);
    }
    void MouseMove(int x, int y) override
    {
        Note("MouseMove");
        Widget::MouseMove(x, y);
    }
    void Click() override
    {
        Note("Click");
        Widget::Click();
    }
    void KeyDown(uint8_t code, uint8_t flags) override
    {
        Note("KeyDown " + std::to_string(code));
        Widget::KeyDown(code, flags);
    }
    void KeyUp(uint8_t code, uint8_t flags) override
    {
        Note("KeyUp " + std::to_string(code));
        Widget::KeyUp(code, flags);
    }
    void Enter() override
    {
        Note("Enter");
        Widget::Enter();
    }
    void Exit() override
    {
        Note("Exit");
        Widget::Exit();
    }

    // Not owned, so the journal must outlive the probe's last call. With null the probe records
    // nothing.
    std::vector<std::string>* m_journal;

private:
    std::string BoundsNote() const
    {
        return " @" + std::to_string(m_left) + "," + std::to_string(m_right) + "," + std::to_string(m_top) + "," +
               std::to_string(m_bottom);
    }
    void Note(const std::string& what)
    {
        if (m_journal) m_journal->push_back(m_name + ": " + what);
    }
};

// The journal every probe made by the factory writes to.
inline std::vector<std::string>& FactoryJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// "Probe" (active, like a button) and "Still" (made inactive, like a label) for form files.
inline void RegisterProbeKinds()
{
    gui::WidgetFactory::Register("Probe", [] { return std::make_unique<ProbeWidget>(&FactoryJournal()); });
    gui::WidgetFactory::Register("Still", [] {
        auto probe = std::make_unique<ProbeWidget>(&FactoryJournal());
        // Without a journal the SetActive(false) below leaves no entry, so the first thing
        // recorded for a "Still" is a call made after its creation.
        probe->m_journal = nullptr;
        probe->SetActive(false);
        probe->m_journal = &FactoryJournal();
        return probe;
    });
}

}  // namespace uitest
