#pragma once
// Stand-in for the window stack until the real one lands; same interface.
#include <memory>
#include <vector>

#include "app/Event.h"
#include "app/Singleton.h"
#include "ui/Form.h"

namespace gui {

class Desktop : public Singleton<Desktop> {
public:
    Desktop();
    ~Desktop();
    bool Init(int w, int h);
    bool Restore() { return true; }
    void ReleaseStateBlocks() {}
    void ApplyGuiState() {}
    void Update();
    void Draw();
    void PushWindow(std::unique_ptr<Form> form, bool covers);
    void PopWindow(bool deferDeletion, bool destroy);
    void PopAll(bool deferDeletion);
    int GetWindowCount() const { return int(m_windows.size()); }
    Form* GetTopWindow() const { return m_windows.empty() ? nullptr : m_windows.back().form; }

private:
    struct Entry {
        Form* form;
        bool covers;
    };
    std::vector<Entry> m_windows;
    int m_w = 640, m_h = 480;
};

class DeleteWindowEvent : public Event {
public:
    explicit DeleteWindowEvent(Form* form) : m_form(form) {}
    ~DeleteWindowEvent() override { delete m_form; }
    void HandleEvent() override {}

private:
    Form* m_form;
};

}  // namespace gui
