#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/Singleton.h"
#include "render/TextureHandle.h"
#include "ui/Form.h"

class Camera;
class Font;
class Vehicle;

namespace gui {
class MessageWindow;
class Widget;
}  // namespace gui

class ChatForm;

// What the HUD shows of a car's arms: the selected weapon slot, the eight ammunition counts and
// the held item (a byte, 255 for none). By default the car's weapon manager answers the weapons;
// the item manager is to answer the held item (SetArmsReader) once it is there.
struct HudArms {
    int slot = 0;
    std::array<std::uint16_t, 8> ammo{};
    int heldItem = 255;
};
using HudArmsReader = std::function<HudArms(const Vehicle&)>;

// The in-game overlay that every game state pushes over its scene: weapons panel, held item,
// health bar, crosshair, radar and checkpoint arrow, the chat and console windows of
// "data/forms/hud.form", and the in-game keys that are not game actions (pause, next player,
// console, help, free camera, wireframe, physics debug view, debug watch). One at a time.
class HUD : public gui::Form, public Singleton<HUD> {
public:
    static constexpr const char* FormFile = "data/forms/hud.form";
    static constexpr std::uint32_t CrosshairColor = 0xFFFFFFFFu;
    static constexpr int ItemIcons = 5;

    // The HUD's keys by scan code.
    static constexpr std::uint8_t KeyEscape = 1;
    static constexpr std::uint8_t KeyTab = 15;
    static constexpr std::uint8_t KeyGrave = 41;
    static constexpr std::uint8_t KeyF1 = 59;
    static constexpr std::uint8_t KeyF8 = 66;
    static constexpr std::uint8_t KeyF9 = 67;
    static constexpr std::uint8_t KeyF10 = 68;
    static constexpr std::uint8_t KeyF11 = 87;

    HUD();
    ~HUD() override;

    void Draw() override;
    void KeyDown(std::uint8_t key, std::uint8_t flags) override;

    // Opens the chat window over the HUD (game keys frozen) or closes it again; not while the
    // console is open.
    void ToggleChat();
    // The console replaces the chat window, with the cursor free; closing it hides and confines
    // the cursor again.
    void ToggleConsole();
    // Takes the chat window off the stack (without deleting it: it is the HUD's) and frees the
    // game keys; what a game that ends with the chat open does before the stack is emptied.
    void CloseChat();
    // A chat line of any player, cleaned of control characters and cut short, into the chat
    // window and the console.
    void AddChatLine(const std::string& text);

    void SetCamera(Camera* camera) { m_camera = camera; }
    Camera* GetCamera() const { return m_camera; }
    bool IsPhysicsDebug() const { return m_physicsDebug; }
    bool IsWireframe() const { return m_wireframe; }
    bool IsChatOpen() const { return m_chatOpen; }
    bool IsConsoleOpen() const { return m_consoleOpen; }
    ChatForm& GetChatForm() { return *m_chatForm; }
    gui::MessageWindow* GetChatWindow() const { return m_chatWindow; }
    gui::MessageWindow* GetConsole() const { return m_console; }
    gui::Widget* GetDebugWatch() const { return m_debugWatch; }
    Font* GetFont() const { return m_font.get(); }
    float GetLineHeight() const { return m_lineHeight; }

    // The reader of the cars' arms (empty: back to what the car keeps).
    static void SetArmsReader(HudArmsReader reader);
    static HudArms ReadArms(const Vehicle& vehicle);

    // The window-pixel drawing of the health bar and the radar, for a window of W by H pixels.
    void DrawHealthBar(int health, int height);
    void DrawRadar(const Vehicle& target);

private:
    void DrawWeapons(const Vehicle& car, int width, int height);
    void DrawCheckpointArrow(const Vehicle& car, int width, int height);
    void SetTexture(const TextureHandle* texture);

    std::unique_ptr<Font> m_font;
    float m_lineHeight = 0.0f;
    bool m_physicsDebug = false;
    bool m_wireframe = false;
    TextureHandle m_crosshair;
    TextureHandle m_arrow;
    TextureHandle m_checkpoint;
    TextureHandle m_radar;
    std::array<TextureHandle, ItemIcons> m_items;
    std::uint32_t m_crosshairColor = CrosshairColor;
    Camera* m_camera = nullptr;
    gui::Widget* m_debugWatch = nullptr;
    gui::MessageWindow* m_chatWindow = nullptr;
    gui::MessageWindow* m_console = nullptr;
    // Held here while closed; the window stack holds it while it is open.
    std::unique_ptr<ChatForm> m_chatForm;
    ChatForm* m_chat = nullptr;
    bool m_chatOpen = false;
    bool m_consoleOpen = false;
};
