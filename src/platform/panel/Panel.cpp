/*
 * Shows a model's controls as a Dear ImGui window and draws that window through the game's own
 * device. The constructor fixes the scale, builds the font atlas and copies it into a device
 * texture. Each Update then feeds input, lays the controls out from the model and renders to
 * ImGui's draw lists, with the user's actions going back to the model by control id during layout.
 * Draw replays the lists of the last Update, so it must follow one. Each panel has its own ImGui
 * context, which has to be current around every ImGui call that works on it.
 */
#include "platform/panel/Panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/FontRaster.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Texture.h"
#include "platform/panel/PanelModel.h"

namespace platform {

using namespace gfx;

namespace {

// A pre-transformed vertex as the device draws it: pixels, depth, 1/w, ARGB, texture position.
struct PanelVertex {
    // The fields follow the order that kPanelFvf declares: position with rhw, then diffuse colour,
    // then one texture coordinate pair. Draw passes the struct's size as the stride, so a field
    // added here without a matching format change would garble the vertices.
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
constexpr uint32_t kPanelFvf = kFvfXyzRhw | kFvfDiffuse | (1u << kFvfTexCountShift);

// Dear ImGui packs colours as R in the low byte; the device wants B there.
uint32_t ToArgb(uint32_t abgr)
{
    // Alpha and green stay in place while red and blue trade ends: 0xFF112233 becomes 0xFF332211.
    return (abgr & 0xFF00FF00u) | ((abgr & 0x00FF0000u) >> 16) | ((abgr & 0x000000FFu) << 16);
}

// The keys the panel's text fields and navigation use, by the game's scan codes.
void MapKeys(ImGuiIO& io)
{
    // The values are indices into io.KeysDown, which FeedInput fills by scan code, so both sides
    // must use the same numbering and stay below 256.
    io.KeyMap[ImGuiKey_Tab] = 15;
    io.KeyMap[ImGuiKey_LeftArrow] = 203;
    io.KeyMap[ImGuiKey_RightArrow] = 205;
    io.KeyMap[ImGuiKey_UpArrow] = 200;
    io.KeyMap[ImGuiKey_DownArrow] = 208;
    io.KeyMap[ImGuiKey_PageUp] = 201;
    io.KeyMap[ImGuiKey_PageDown] = 209;
    io.KeyMap[ImGuiKey_Home] = 199;
    io.KeyMap[ImGuiKey_End] = 207;
    io.KeyMap[ImGuiKey_Insert] = 210;
    io.KeyMap[ImGuiKey_Delete] = 211;
    io.KeyMap[ImGuiKey_Backspace] = 14;
    io.KeyMap[ImGuiKey_Space] = 57;
    io.KeyMap[ImGuiKey_Enter] = 28;
    io.KeyMap[ImGuiKey_Escape] = 1;
    io.KeyMap[ImGuiKey_KeyPadEnter] = 156;
    // The letters serve the text fields' Ctrl shortcuts: select all, copy, paste, cut, redo and
    // undo.
    io.KeyMap[ImGuiKey_A] = 30;
    io.KeyMap[ImGuiKey_C] = 46;
    io.KeyMap[ImGuiKey_V] = 47;
    io.KeyMap[ImGuiKey_X] = 45;
    io.KeyMap[ImGuiKey_Y] = 21;
    io.KeyMap[ImGuiKey_Z] = 44;
}

// Makes the context current for the scope and puts the previous one back.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : m_previous(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(context); }
    ~ContextScope() { ImGui::SetCurrentContext(m_previous); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* m_previous;
};

// The panel's colours: a dark steel tool window with amber accents, readable over the level.
void StyleColors(ImGuiStyle& style)
{
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = 3.0f;
    style.FrameRounding = 2.0f;
    style.GrabRounding = 2.0f;
    style.WindowBorderSize = 1.0f;
    // The vertical padding also sets the title bar's height, which Layout computes and PixelHeight
    // includes.
    style.FramePadding = ImVec2(3.0f, 1.0f);
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = ImVec4(0.10f, 0.12f, 0.15f, 0.92f);
    c[ImGuiCol_TitleBg] = ImVec4(0.16f, 0.20f, 0.26f, 1.0f);
    c[ImGuiCol_TitleBgActive] = ImVec4(0.22f, 0.30f, 0.40f, 1.0f);
    c[ImGuiCol_CheckMark] = ImVec4(1.0f, 0.72f, 0.20f, 1.0f);
    c[ImGuiCol_SliderGrab] = ImVec4(1.0f, 0.72f, 0.20f, 1.0f);
    c[ImGuiCol_SliderGrabActive] = ImVec4(1.0f, 0.85f, 0.40f, 1.0f);
    c[ImGuiCol_Button] = ImVec4(0.26f, 0.36f, 0.48f, 1.0f);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.34f, 0.46f, 0.60f, 1.0f);
    c[ImGuiCol_ButtonActive] = ImVec4(0.44f, 0.56f, 0.70f, 1.0f);
    c[ImGuiCol_FrameBg] = ImVec4(0.18f, 0.22f, 0.28f, 1.0f);
    c[ImGuiCol_Border] = ImVec4(0.45f, 0.52f, 0.60f, 0.70f);
}

}  // namespace

Panel::Panel(Device* device, PanelModel& model, int left, int top)
    : m_device(device), m_model(model), m_left(left), m_top(top)
{
    // A layout unit is a dialog's: a quarter of an average character across and an eighth of a
    // line down, at 1.5 and 1.625 pixels for its 8-point face. A narrow window shrinks the panel
    // (and its text with it) until it fits across.
    const float across = m_device ? float(m_device->BackBufferWidth()) : 640.0f;
    // With 640 pixels across, a model 400 units wide would get 632 / 400 = 1.58 and is held at
    // 1.5, while one 500 wide gets 1.264. Below 1.0 the scale stops shrinking, so a very wide
    // panel may still overrun the window. The inner max keeps a zero width from dividing.
    m_scaleX = std::clamp((across - 8.0f) / float(std::max(model.Width(), 1)), 1.0f, 1.5f);
    // Keeps the layout unit's proportions at every scale: 1.5 across gives 1.625 down.
    m_scaleY = m_scaleX * (1.625f / 1.5f);

    m_context = ImGui::CreateContext();
    // Restores the caller's context on every way out of the constructor, the early returns below
    // included.
    ContextScope scope(m_context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the panel opens where its owner puts it, every time
    io.LogFilename = nullptr;
    io.BackendRendererName = "qor";
    MapKeys(io);
    StyleColors(ImGui::GetStyle());
    // A proportional face like the dialogs' own; the built-in one when none is installed.
    const float pixels = std::round(12.0f * m_scaleX / 1.5f * 2.0f) / 2.0f;
    // The size is rounded to half pixels: a scale of 1.3 gives 10.4, which becomes 10.5. The face
    // is opened here just for the path of its file; ImGui rasterises the glyphs itself.
    if (auto face = FontRaster::Open("Arial", int(pixels), false, false)) {
        ImFontConfig config;
        config.OversampleH = 2;
        io.Fonts->AddFontFromFileTTF(face->File().c_str(), pixels, &config);
    }

    unsigned char* atlas = nullptr;
    int width = 0;
    int height = 0;
    // This call also builds the atlas, adding ImGui's built-in font if none was added above. It
    // has to come before the device check, because NewFrame needs a built atlas even when nothing
    // can be drawn.
    io.Fonts->GetTexDataAsRGBA32(&atlas, &width, &height);
    if (!m_device || !atlas) return;
    m_fontTexture = m_device->CreateTexture(width, height, 1, 0, PixelFormat::A8R8G8B8, Pool::Managed);
    if (!m_fontTexture) return;
    LockedRect locked;
    if (Failed(m_fontTexture->LockRect(0, locked, 0))) {
        // Dropping the texture makes Ok return false and Draw return at once, while Update keeps
        // working.
        m_fontTexture.reset();
        return;
    }
    for (int y = 0; y < height; ++y) {
        // Texture rows are stepped by the locked pitch, which may exceed width * 4; the atlas rows
        // are tightly packed.
        uint8_t* row = static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
        const uint8_t* from = atlas + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            // A8R8G8B8 lies in memory as B, G, R, A, so bytes 0 and 2 are swapped from the atlas's
            // R, G, B, A.
            row[x * 4 + 0] = from[x * 4 + 2];
            row[x * 4 + 1] = from[x * 4 + 1];
            row[x * 4 + 2] = from[x * 4 + 0];
            row[x * 4 + 3] = from[x * 4 + 3];
        }
    }
    m_fontTexture->UnlockRect(0);
    // ImGui stores this raw pointer in its draw commands and Draw casts it back to a Texture, so
    // the texture must live as long as the draw lists are used.
    io.Fonts->SetTexID(static_cast<ImTextureID>(m_fontTexture.get()));
}

Panel::~Panel()
{
    if (m_context) {
        // The flag is set here only if control left Update between NewFrame and Render, for
        // example by an exception from a model handler.
        if (m_frameOpen) {
            ContextScope scope(m_context);
            ImGui::EndFrame();
        }
        ImGui::DestroyContext(m_context);
    }
}

int Panel::PixelWidth() const
{
    return int(float(m_model.Width()) * m_scaleX + 0.5f);
}

int Panel::PixelHeight() const
{
    // The caption's height and a 4 pixel margin are in pixels already and so are not scaled. A
    // height of 200 units at 1.625 with a 17 pixel caption gives 325 + 17 + 4 = 346.
    return int(float(m_model.Height()) * m_scaleY + m_titleHeight + 4.0f + 0.5f);
}

void Panel::FeedInput(const PanelInput& input, float seconds)
{
    // Writes to the current context, so the caller must have made the panel's own current, and
    // must call this before NewFrame, which reads these values.
    ImGuiIO& io = ImGui::GetIO();
    const float width = m_device ? float(m_device->BackBufferWidth()) : 640.0f;
    const float height = m_device ? float(m_device->BackBufferHeight()) : 480.0f;
    io.DisplaySize = ImVec2(std::max(width, 1.0f), std::max(height, 1.0f));
    // ImGui requires a positive time step, so a zero or negative one is replaced by a sixtieth of
    // a second.
    io.DeltaTime = seconds > 0.0f ? seconds : 1.0f / 60.0f;
    io.MousePos = ImVec2(float(input.mouseX), float(input.mouseY));
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = input.buttons[i];
    io.MouseWheel = input.wheel;
    io.KeyCtrl = input.ctrl;
    io.KeyShift = input.shift;

    // A key released in the frame it was pressed still counts as down for this frame, so a tap
    // between two frames is not lost.
    bool pressedNow[256] = {};
    // Starts from the real state at the end of the last update, which ends any tap that was held
    // down artificially for one frame.
    for (int i = 0; i < 256; ++i) io.KeysDown[i] = m_lastKeys[i];
    for (const PanelInput::Key& key : input.keys) {
        if (key.pressed) {
            io.KeysDown[key.scanCode] = true;
            pressedNow[key.scanCode] = true;
        } else if (!pressedNow[key.scanCode]) {
            io.KeysDown[key.scanCode] = false;
        }
        // Records the true state, not the stretched one. For a press and release in one update,
        // KeysDown stays true now, m_lastKeys ends false, and the next update shows the key up.
        m_lastKeys[key.scanCode] = key.pressed;
    }
    if (!input.characters.empty()) io.AddInputCharactersUTF8(input.characters.c_str());
}

void Panel::Update(const PanelInput& input, float seconds)
{
    if (!m_context) return;
    ContextScope scope(m_context);
    // Closes a frame that an earlier Update left unfinished, since NewFrame must not start inside
    // an open one.
    if (m_frameOpen) ImGui::EndFrame();
    FeedInput(input, seconds);
    ImGui::NewFrame();
    m_frameOpen = true;
    Layout();
    // Ends the frame and produces the draw data that Draw picks up; it stays valid until this
    // context's next NewFrame.
    ImGui::Render();
    m_frameOpen = false;
    const ImGuiIO& io = ImGui::GetIO();
    m_wantsKeyboard = io.WantCaptureKeyboard || io.WantTextInput;
    m_wantsMouse = io.WantCaptureMouse;
}

void Panel::Layout()
{
    const float titleHeight = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2.0f;
    if (!m_placed) {
        // Wholly inside the window where it can be.
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        // On a 640 pixel display a 600 pixel panel asked for at 100 moves to 40. If the panel is
        // larger than the display, the outer max wins and the top left corner stays visible.
        m_left = std::max(0, std::min(m_left, int(display.x) - PixelWidth()));
        m_top = std::max(0, std::min(m_top, int(display.y) - PixelHeight()));
        // The position is set on the first layout only; after that ImGui keeps it, so the user can
        // drag the panel.
        ImGui::SetNextWindowPos(ImVec2(float(m_left), float(m_top)));
        m_placed = true;
    }
    m_titleHeight = titleHeight;
    ImGui::SetNextWindowSize(ImVec2(float(PixelWidth()), float(PixelHeight())));
    // ImGui takes the window's identity from the part starting at ###, so the model may change its
    // title without the window losing its position.
    const std::string title = m_model.Title() + "###panel";
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 pos = ImGui::GetWindowPos();
    // Reads the position back so that Left and Top follow a drag.
    m_left = int(pos.x);
    m_top = int(pos.y);
    const ImVec2 origin(pos.x, pos.y + titleHeight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Gives window-local positions for SetCursorPos, whereas origin above is in screen coordinates
    // for the draw list. Mixing the two would shift controls by the window's position.
    auto at = [&](const PanelControl& c) { return ImVec2(float(c.x) * m_scaleX, float(c.y) * m_scaleY + titleHeight); };

    // Frames first, so the controls lie over them.
    for (const PanelControl& c : m_model.Controls()) {
        if (c.kind != PanelControlKind::Group) continue;
        // The top edge sits 4 pixels lower because the caption is centred on that line.
        const ImVec2 a(origin.x + float(c.x) * m_scaleX, origin.y + float(c.y) * m_scaleY + 4.0f);
        const ImVec2 b(origin.x + float(c.x + c.w) * m_scaleX, origin.y + float(c.y + c.h) * m_scaleY);
        draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), 2.0f);
        const ImVec2 textSize = ImGui::CalcTextSize(c.text.c_str());
        const ImVec2 textAt(a.x + 6.0f, a.y - textSize.y * 0.5f);
        // Covers the border behind the caption, so it must be drawn after the frame and before the
        // text.
        draw->AddRectFilled(ImVec2(textAt.x - 2.0f, textAt.y), ImVec2(textAt.x + textSize.x + 2.0f, textAt.y + textSize.y),
                            ImGui::GetColorU32(ImGuiCol_WindowBg));
        draw->AddText(textAt, ImGui::GetColorU32(ImGuiCol_Text), c.text.c_str());
    }

    // The controls act on the model by id; the model may change under the loop (a handler
    // enabling a field), so each is read again by id.
    const size_t count = m_model.Controls().size();
    for (size_t i = 0; i < count; ++i) {
        // Taken as a copy, so the control's text, bounds and enabled flag stay steady while Click
        // or Enter changes the model. The count is read once, so handlers must not remove controls
        // during the loop.
        const PanelControl c = m_model.Controls()[i];
        if (c.kind == PanelControlKind::Group) continue;
        // Keeps widgets apart that share a label, such as the "##n" of every spinner or two equal
        // captions.
        ImGui::PushID(int(i));
        ImGui::SetCursorPos(at(c));
        ImGui::BeginDisabled(!c.enabled);
        switch (c.kind) {
        case PanelControlKind::Check: {
            bool checked = c.value != 0;
            // The local flag is discarded. The model decides what the click does, and the next
            // update shows its value.
            if (ImGui::Checkbox(c.text.c_str(), &checked)) m_model.Click(c.id);
            break;
        }
        case PanelControlKind::Radio:
            if (ImGui::RadioButton(c.text.c_str(), c.value != 0)) m_model.Click(c.id);
            break;
        case PanelControlKind::Spinner: {
            int value = c.value;
            // The up and down buttons sit beside the number, in the gap a dialog leaves for them.
            ImGui::SetNextItemWidth(float(c.w + 14) * m_scaleX);
            // The buttons step by 1, or by 100 with Ctrl held. The typed number goes to the model
            // as it is, with no range applied here.
            if (ImGui::InputInt("##n", &value, 1, 100, ImGuiInputTextFlags_CharsDecimal)) m_model.Enter(c.id, value);
            break;
        }
        case PanelControlKind::Slider: {
            int value = c.value;
            ImGui::SetNextItemWidth(float(c.w) * m_scaleX);
            // The empty format hides the number ImGui would otherwise print on the slider.
            if (ImGui::SliderInt("##s", &value, c.minValue, c.maxValue, "")) m_model.Enter(c.id, value);
            break;
        }
        case PanelControlKind::Button:
            if (ImGui::Button(c.text.c_str(), ImVec2(float(c.w) * m_scaleX, float(c.h) * m_scaleY))) m_model.Click(c.id);
            break;
        case PanelControlKind::Label:
            if (c.centred) {
                const ImVec2 size = ImGui::CalcTextSize(c.text.c_str());
                ImVec2 p = at(c);
                // Half the spare space goes to each side: 100 units at 1.5 are 150 pixels, so a 90
                // pixel text moves right by 30. A text wider than its box gets a negative shift
                // and overhangs both sides equally.
                p.x += (float(c.w) * m_scaleX - size.x) * 0.5f;
                p.y += (float(c.h) * m_scaleY - size.y) * 0.5f;
                ImGui::SetCursorPos(p);
            }
            ImGui::TextUnformatted(c.text.c_str());
            break;
        case PanelControlKind::Group: break;
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::End();
}

void Panel::Draw()
{
    if (!m_context || !m_device || !m_fontTexture) return;
    ContextScope scope(m_context);
    ImDrawData* data = ImGui::GetDrawData();
    // Before the first Update there is no valid draw data, and Draw does nothing.
    if (!data || !data->Valid || data->CmdListsCount == 0) return;

    // Must be captured before the first state change below, as applying it at the end is what
    // gives the scene its state back.
    std::unique_ptr<StateBlock> saved = m_device->CreateStateBlock();
    Device& d = *m_device;
    d.SetRenderState(RenderState::ZEnable, 0);
    d.SetRenderState(RenderState::ZWriteEnable, 0);
    d.SetRenderState(RenderState::CullMode, kCullNone);
    d.SetRenderState(RenderState::Lighting, 0);
    d.SetRenderState(RenderState::FogEnable, 0);
    d.SetRenderState(RenderState::StencilEnable, 0);
    d.SetRenderState(RenderState::AlphaTestEnable, 0);
    d.SetRenderState(RenderState::AlphaBlendEnable, 1);
    d.SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    d.SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    d.SetRenderState(RenderState::FillMode, kFillSolid);
    // ImGui relies on the renderer to cut each command to its clip rectangle; without this,
    // clipped text and widgets would spill over.
    d.SetRenderState(RenderState::ScissorTestEnable, 1);
    SetTextureTimesDiffuse(d);
    d.SetSamplerState(0, SamplerState::AddressU, kAddressClamp);
    d.SetSamplerState(0, SamplerState::AddressV, kAddressClamp);
    d.SetSamplerState(0, SamplerState::MagFilter, kFilterLinear);
    d.SetSamplerState(0, SamplerState::MinFilter, kFilterLinear);
    d.SetSamplerState(0, SamplerState::MipFilter, kFilterNone);
    d.SetFVF(kPanelFvf);

    std::vector<PanelVertex> vertices;
    const ImVec2 offset = data->DisplayPos;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        vertices.resize(size_t(list->VtxBuffer.Size));
        for (int i = 0; i < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            // Pre-transformed vertices name pixel centres by whole numbers.
            vertices[size_t(i)] = {v.pos.x - offset.x - 0.5f, v.pos.y - offset.y - 0.5f, 0.0f, 1.0f, ToArgb(v.col), v.uv.x, v.uv.y};
        }
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            // Callback commands are not run, and a command without indices has nothing to draw.
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            Rect clip;
            // Clip rectangles are in ImGui's display space and may start left of or above the
            // window, so a left of -5 becomes 0. A rectangle left empty is skipped below.
            clip.left = std::max(0, int(cmd.ClipRect.x - offset.x));
            clip.top = std::max(0, int(cmd.ClipRect.y - offset.y));
            clip.right = int(cmd.ClipRect.z - offset.x);
            clip.bottom = int(cmd.ClipRect.w - offset.y);
            if (clip.right <= clip.left || clip.bottom <= clip.top) continue;
            d.SetScissorRect(clip);
            d.SetTexture(0, static_cast<Texture*>(cmd.GetTexID()));
            // ElemCount counts indices, so 36 make 12 triangles. The indices are relative to the
            // command's vertex offset, hence the shifted vertex pointer.
            d.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, uint32_t(vertices.size()), cmd.ElemCount / 3,
                                     list->IdxBuffer.Data + cmd.IdxOffset, IndexFormat::Index16,
                                     vertices.data() + cmd.VtxOffset, sizeof(PanelVertex));
        }
    }
    if (saved) saved->Apply();
}

}  // namespace platform
