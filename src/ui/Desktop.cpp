#include "ui/Desktop.h"

#include "app/EventManager.h"
#include "input/InputManager.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "render/GraphicsDevice.h"

namespace gui {

bool Desktop::Init(int width, int height)
{
    m_width = width;
    m_height = height;
    return true;
}

void Desktop::ApplyGuiState()
{
    GraphicsDevice* g = GraphicsDevice::Instance();
    platform::gfx::Device* d = g ? g->GetDevice() : nullptr;
    if (!d) return;
    using namespace platform::gfx;
    d->SetTransform(TransformType::Projection,
                    MatrixOrthoOffCenterLH(0.0f, float(m_width), float(m_height), 0.0f, 0.0f, 1.0f));
    d->SetTransform(TransformType::World, MatrixTranslation(-0.5f, -0.5f, 0.0f));
    d->SetTransform(TransformType::View, IdentityMatrix);
    d->SetRenderState(RenderState::ZEnable, 0);
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    d->SetRenderState(RenderState::CullMode, kCullNone);
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::StencilEnable, 0);
    d->SetRenderState(RenderState::FogEnable, 0);
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    d->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    d->SetRenderState(RenderState::AlphaTestEnable, 1);
    d->SetRenderState(RenderState::AlphaRef, 8);
    d->SetRenderState(RenderState::AlphaFunc, kCmpGreaterEqual);
    d->SetTextureStageState(0, TextureStageState::ColorOp, kTopModulate);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, kTaDiffuse);
    d->SetTextureStageState(0, TextureStageState::AlphaOp, kTopModulate);
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
    d->SetTextureStageState(0, TextureStageState::AlphaArg2, kTaDiffuse);
    d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    d->SetTextureStageState(1, TextureStageState::ColorOp, kTopDisable);
    d->SetTextureStageState(1, TextureStageState::AlphaOp, kTopDisable);
    d->SetSamplerState(0, SamplerState::AddressU, kAddressClamp);
    d->SetSamplerState(0, SamplerState::AddressV, kAddressClamp);
    d->SetSamplerState(0, SamplerState::MagFilter, kFilterLinear);
    d->SetSamplerState(0, SamplerState::MinFilter, kFilterLinear);
    d->SetSamplerState(0, SamplerState::MipFilter, kFilterNone);
}

void Desktop::Update()
{
    InputManager* input = InputManager::Instance();
    if (!input || m_windows.empty()) return;
    auto& keys = input->GetKeyEvents();
    while (!keys.empty()) {
        const KeyEvent e = keys.front();
        keys.pop_front();
        Form* top = GetTopWindow();
        if (!top) break;
        if (e.flags & kKeyFlagPressed) top->KeyDown(e.scanCode, e.flags);
        else top->KeyUp(e.scanCode, e.flags);
    }
}

void Desktop::Draw()
{
    std::size_t first = 0;
    for (std::size_t i = 0; i < m_windows.size(); ++i)
        if (m_windows[i].covers) first = i;
    ApplyGuiState();
    for (std::size_t i = first; i < m_windows.size(); ++i) m_windows[i].form->Draw();
}

void Desktop::PushWindow(std::unique_ptr<Form> form, bool covers)
{
    if (form) m_windows.push_back({std::move(form), covers});
}

std::unique_ptr<Form> Desktop::PopWindow(bool deferDeletion, bool destroy)
{
    if (m_windows.empty()) return nullptr;
    std::unique_ptr<Form> form = std::move(m_windows.back().form);
    m_windows.pop_back();
    if (!destroy) return form;
    if (deferDeletion) {
        if (EventManager* events = EventManager::Instance()) events->Post(std::make_unique<DeleteWindowEvent>(std::move(form)));
    }
    return nullptr;
}

void Desktop::PopAll(bool deferDeletion)
{
    while (!m_windows.empty()) PopWindow(deferDeletion, true);
}

}  // namespace gui
