#pragma once

// Stand-in for the window stack until the real one lands; removed at that merge.
#include <memory>
#include <vector>

#include "app/Event.h"
#include "app/Singleton.h"
#include "ui/Form.h"

namespace gui {

class Desktop : public Singleton<Desktop> {
public:
    bool Init(int width, int height);
    bool Restore() { return true; }
    void ReleaseStateBlocks() {}
    void ApplyGuiState();
    void Update();
    void Draw();
    void PushWindow(std::unique_ptr<Form> form, bool covers);
    std::unique_ptr<Form> PopWindow(bool deferDeletion, bool destroy);
    void PopAll(bool deferDeletion);
    int GetWindowCount() const { return int(m_windows.size()); }
    Form* GetTopWindow() const { return m_windows.empty() ? nullptr : m_windows.back().form.get(); }

private:
    struct Entry {
        std::unique_ptr<Form> form;
        bool covers;
    };
    std::vector<Entry> m_windows;
    int m_width = 640;
    int m_height = 480;
};

class DeleteWindowEvent : public Event {
public:
    explicit DeleteWindowEvent(std::unique_ptr<Form> form) : m_form(std::move(form)) {}
    void HandleEvent() override { m_form.reset(); }

private:
    std::unique_ptr<Form> m_form;
};

}  // namespace gui
