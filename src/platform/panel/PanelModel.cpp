/*
 * Keeps a panel's controls in one vector, in the order they were added, and finds them by a linear
 * search on id. Owner calls and user calls both end in the same stored values, but only the user
 * calls go on to the handler. Spinner and slider values are clamped on every path that stores them
 * here, while the range itself is taken as given.
 */
#include "platform/panel/PanelModel.h"

#include <algorithm>

namespace platform {

namespace {
// GetText returns a reference, so the text for an unknown id has to outlive the call.
const std::string kNoText;
}

bool PanelModel::Add(PanelControl control)
{
    if (control.id != -1 && Find(control.id)) return false;
    if (control.kind == PanelControlKind::Spinner || control.kind == PanelControlKind::Slider)
        control.value = std::clamp(control.value, control.minValue, control.maxValue);
    m_controls.push_back(std::move(control));
    return true;
}

// The pointer leads into the vector, so a later Add may leave it dangling.
PanelControl* PanelModel::Find(int id)
{
    if (id == -1) return nullptr;
    for (PanelControl& c : m_controls)
        if (c.id == id) return &c;
    return nullptr;
}

const PanelControl* PanelModel::Find(int id) const
{
    return const_cast<PanelModel*>(this)->Find(id);
}

int PanelModel::GetValue(int id) const
{
    const PanelControl* c = Find(id);
    return c ? c->value : 0;
}

const std::string& PanelModel::GetText(int id) const
{
    const PanelControl* c = Find(id);
    return c ? c->text : kNoText;
}

bool PanelModel::IsEnabled(int id) const
{
    const PanelControl* c = Find(id);
    return c && c->enabled;
}

void PanelModel::SetValue(int id, int value)
{
    PanelControl* c = Find(id);
    if (!c) return;
    switch (c->kind) {
    case PanelControlKind::Spinner:
    case PanelControlKind::Slider: c->value = std::clamp(value, c->minValue, c->maxValue); break;
    case PanelControlKind::Radio:
        if (value) {
            // The sweep also clears the chosen button itself, so its own value must be written
            // afterwards. Setting 0 skips the sweep and can leave a group with nothing selected.
            for (PanelControl& other : m_controls)
                if (other.kind == PanelControlKind::Radio && other.group == c->group) other.value = 0;
        }
        c->value = value ? 1 : 0;
        break;
    default: c->value = value ? 1 : 0; break;
    }
}

void PanelModel::SetText(int id, std::string text)
{
    if (PanelControl* c = Find(id)) c->text = std::move(text);
}

void PanelModel::Enable(int id, bool enabled)
{
    if (PanelControl* c = Find(id)) c->enabled = enabled;
}

void PanelModel::Click(int id)
{
    PanelControl* c = Find(id);
    if (!c || !c->enabled) return;
    switch (c->kind) {
    case PanelControlKind::Check: c->value = c->value ? 0 : 1; break;
    // Clicking a radio button that is already selected still notifies, unlike Enter, which stays
    // silent when the value is unchanged.
    case PanelControlKind::Radio: SetValue(id, 1); break;
    case PanelControlKind::Button: break;
    default: return;
    }
    Notify(id);
}

void PanelModel::Enter(int id, int value)
{
    PanelControl* c = Find(id);
    if (!c || !c->enabled) return;
    if (c->kind != PanelControlKind::Spinner && c->kind != PanelControlKind::Slider) return;
    // Clamping comes before the comparison: with a range of 0 to 10 and 10 held, entering 15 gives
    // 10 again and no notification.
    const int held = std::clamp(value, c->minValue, c->maxValue);
    if (held == c->value) return;
    c->value = held;
    Notify(id);
}

void PanelModel::Notify(int id)
{
    // The handler may change the model; it is given the model, not the control.
    if (m_handler) m_handler(*this, id);
}

}  // namespace platform
