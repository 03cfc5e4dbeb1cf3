#include "ui/Desktop.h"

#include "app/EventManager.h"
#include "ui/WidgetFactory.h"

namespace gui {

Desktop::Desktop() { WidgetFactory::RegisterAll(); }
Desktop::~Desktop() = default;
bool Desktop::Init(int w, int h)
{
    m_w = w;
    m_h = h;
    return true;
}
void Desktop::Update() {}
void Desktop::Draw()
{
    for (Entry& e : m_windows) e.form->Draw();
}
void Desktop::PushWindow(std::unique_ptr<Form> form, bool covers)
{
    if (form) m_windows.push_back({form.release(), covers});
}
void Desktop::PopWindow(bool defer, bool destroy)
{
    if (m_windows.empty()) return;
    Form* top = m_windows.back().form;
    m_windows.pop_back();
    if (!destroy) return;
    if (defer && EventManager::Instance()) EventManager::Instance()->Post(std::make_unique<DeleteWindowEvent>(top));
    else delete top;
}
void Desktop::PopAll(bool defer)
{
    while (!m_windows.empty()) PopWindow(defer, true);
}

}  // namespace gui
