/*
 * Routes input to the top of a window stack and draws the stack between saving and restoring the
 * device state. Restore records two state blocks from the same SetGuiRenderState calls; Draw
 * captures the game's values into one, applies the other, draws the windows from m_firstDrawn
 * upwards and then applies the captured values. Pushing and popping both recompute m_firstDrawn. A
 * deferred pop hands the form to a DeleteWindowEvent, which keeps it alive until the event is
 * handled.
 */
#include "ui/Desktop.h"

#include "app/Application.h"
#include "app/EventManager.h"
#include "app/Log.h"
#include "input/InputManager.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "render/GraphicsDevice.h"
#include "ui/Form.h"
#include "ui/WidgetFactory.h"

namespace gui {

using namespace platform::gfx;

Desktop::Desktop()
{
    WidgetFactory::RegisterAll();
}

Desktop::~Desktop()
{
    ReleaseStateBlocks();
    // Top first, as they were opened.
    while (!m_windows.empty()) m_windows.pop_back();
}

Device* Desktop::GetDevice() const
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    return graphics ? graphics->GetDevice() : nullptr;
}

bool Desktop::Init(int width, int height)
{
    m_width = width;
    m_height = height;
    ReleaseStateBlocks();
    // The size has to be stored first, because Restore records a projection built from it.
    return Restore();
}

bool Desktop::Restore()
{
    Device* device = GetDevice();
    // The old blocks go before the device check, so a failed call leaves none behind.
    m_savedState.reset();
    m_guiState.reset();
    if (!device) return false;
    // Both blocks hold the same set of states: the saved one takes the game's values of them
    // while the interface draws.
    if (platform::Succeeded(device->BeginStateBlock())) {
        // The values recorded here do not matter, only which states are in the block: Draw
        // captures fresh values before it applies them.
        SetGuiRenderState(*device, m_width, m_height);
        m_savedState = device->EndStateBlock();
    }
    if (platform::Succeeded(device->BeginStateBlock())) {
        SetGuiRenderState(*device, m_width, m_height);
        m_guiState = device->EndStateBlock();
    }
    if (!m_guiState) {
        qlog::Write("ERROR: Failed to record Direct3D state block (Desktop::Restore)\n");
        return false;
    }
    return m_savedState != nullptr;
}

// Afterwards ApplyGuiState does nothing until Restore succeeds, while Draw creates a saved block
// by itself.
void Desktop::ReleaseStateBlocks()
{
    m_guiState.reset();
    m_savedState.reset();
}

void Desktop::ApplyGuiState()
{
    if (m_guiState) m_guiState->Apply();
}

void Desktop::SetGuiRenderState(Device& d, int width, int height)
{
    // The height is passed as the bottom and 0 as the top, which is what makes y grow downwards.
    d.SetTransform(TransformType::Projection,
                   MatrixOrthoOffCenterLH(0.0f, float(width), float(height), 0.0f, 0.0f, 1.0f));
    d.SetTransform(TransformType::World, MatrixTranslation(-0.5f, -0.5f, 0.0f));
    d.SetTransform(TransformType::View, IdentityMatrix);
    d.SetRenderState(RenderState::ZEnable, 0);
    d.SetRenderState(RenderState::ZWriteEnable, 0);
    d.SetRenderState(RenderState::CullMode, kCullNone);
    d.SetRenderState(RenderState::Lighting, 0);
    d.SetRenderState(RenderState::StencilEnable, 0);
    d.SetRenderState(RenderState::FogEnable, 0);
    d.SetRenderState(RenderState::AlphaBlendEnable, 1);
    d.SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    d.SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    d.SetRenderState(RenderState::AlphaTestEnable, 1);
    // With the greater-or-equal test below, an alpha of 8 is still drawn and 7 is discarded.
    d.SetRenderState(RenderState::AlphaRef, 8);
    d.SetRenderState(RenderState::AlphaFunc, kCmpGreaterEqual);
    SetTextureTimesDiffuse(d);
    d.SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    d.SetTextureStageState(0, TextureStageState::TextureTransformFlags, 0);
    d.SetSamplerState(0, SamplerState::AddressU, kAddressClamp);
    d.SetSamplerState(0, SamplerState::AddressV, kAddressClamp);
    d.SetSamplerState(0, SamplerState::MagFilter, kFilterLinear);
    d.SetSamplerState(0, SamplerState::MinFilter, kFilterLinear);
    d.SetSamplerState(0, SamplerState::MipFilter, kFilterNone);
}

void Desktop::Update()
{
    DispatchMouse();
    DispatchKeys();
}

void Desktop::DispatchMouse()
{
    InputManager* input = InputManager::Instance();
    Application* app = Application::Instance();
    if (m_windows.empty() || !input) return;
    const int clientWidth = app ? app->GetClientWidth() : 0;
    const int clientHeight = app ? app->GetClientHeight() : 0;
    if (clientWidth <= 0 || clientHeight <= 0) return;

    // Client pixels become interface units: a cursor at 320 in a client area 1280 wide gives 160
    // for a width of 640. The division is done in double, as whole numbers would give 0.
    const int x = int(double(input->GetCursorX()) / double(clientWidth) * double(m_width));
    const int y = int(double(input->GetCursorY()) / double(clientHeight) * double(m_height));
    if (x != m_lastX || y != m_lastY) {
        m_lastX = x;
        m_lastY = y;
        // A handler may pop the window; the top is looked up again for every call.
        if (Form* top = GetTopWindow()) top->MouseMove(x, y);
    }
    const uint8_t* buttons = input->GetMouseButtons();
    for (int i = 0; i < kMouseInputs; ++i) {
        const uint8_t state = buttons[i];
        if (state == m_lastButtons[i]) continue;
        // Stored before the handler runs, so each change is reported once, even if the handler has
        // emptied the stack.
        m_lastButtons[i] = state;
        Form* top = GetTopWindow();
        if (!top) continue;
        if (state) top->MouseDown(MouseButton(i), x, y);
        else top->MouseUp(MouseButton(i), x, y);
    }
}

void Desktop::DispatchKeys()
{
    InputManager* input = InputManager::Instance();
    if (m_windows.empty() || !input) return;
    std::deque<KeyEvent>& events = input->GetKeyEvents();
    while (!events.empty()) {
        // The event is copied and removed before its handler runs, so the queue no longer holds it
        // if the handler touches the queue. Should a handler open a window, the remaining keys go
        // to that one.
        const KeyEvent event = events.front();
        events.pop_front();
        Form* top = GetTopWindow();
        if (!top) continue;
        // Bit 0x80 of the flags marks a press; without it the key was released.
        if (event.flags & 0x80) top->KeyDown(event.scanCode, event.flags);
        else top->KeyUp(event.scanCode, event.flags);
    }
}

void Desktop::Draw()
{
    Device* device = GetDevice();
    if (device) {
        if (!m_savedState) m_savedState = device->CreateStateBlock();
        // This must come before the interface state is applied, or the game would get the
        // interface's values back at the end.
        if (m_savedState) m_savedState->Capture();
        if (m_guiState) m_guiState->Apply();
    }
    for (size_t i = m_firstDrawn; i < m_windows.size(); ++i) {
        if (Form* form = m_windows[i].form.get()) form->Draw();
    }
    if (device && m_savedState) m_savedState->Apply();
}

void Desktop::PushWindow(std::unique_ptr<Form> form, bool covers)
{
    if (!form) return;
    m_windows.push_back(Window{std::move(form), covers});
    UpdateFirstDrawn();
}

std::unique_ptr<Form> Desktop::PopWindow(bool deferDeletion, bool destroy)
{
    if (m_windows.empty()) return nullptr;
    std::unique_ptr<Form> form = std::move(m_windows.back().form);
    m_windows.pop_back();
    // The stack is consistent again before the form can be deleted, so code run by its destruction
    // already sees the new top window.
    UpdateFirstDrawn();
    if (!destroy) return form;
    if (deferDeletion) {
        if (EventManager* events = EventManager::Instance()) {
            events->Post(std::make_unique<DeleteWindowEvent>(std::move(form)));
        } else {
            // Without an event queue there is no later frame; the caller's handler has to be
            // finished with the form by the time it returns, which is all deferral can promise.
            qlog::Write("{Desktop::PopWindow} No event queue: the window is deleted now.\n");
        }
    }
    // A form that was not handed to an event is deleted here, as the local pointer goes out of
    // scope.
    return nullptr;
}

void Desktop::PopAll(bool deferDeletion)
{
    while (!m_windows.empty()) PopWindow(deferDeletion, true);
}

Form* Desktop::GetWindow(int index) const
{
    if (index < 0 || size_t(index) >= m_windows.size()) return nullptr;
    return m_windows[size_t(index)].form.get();
}

void Desktop::UpdateFirstDrawn()
{
    // The search runs from the top down to the nearest covering window: with covering windows at 0
    // and 2 in a stack of four, drawing starts at 2. If none covers, it starts at 0.
    m_firstDrawn = 0;
    for (size_t i = m_windows.size(); i-- > 0;) {
        if (m_windows[i].covers) {
            m_firstDrawn = i;
            return;
        }
    }
}

DeleteWindowEvent::DeleteWindowEvent(std::unique_ptr<Form> form) : Event(-1), m_form(std::move(form)) {}

DeleteWindowEvent::~DeleteWindowEvent() = default;

void DeleteWindowEvent::HandleEvent()
{
    // The event owns the form, so if it is destroyed without being handled the form is deleted all
    // the same.
    m_form.reset();
}

}  // namespace gui
