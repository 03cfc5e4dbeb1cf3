#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/Singleton.h"
#include "math/Matrix4.h"
#include "platform/gfx/Device.h"
#include "render/EffectHandle.h"
#include "render/GraphicsSettings.h"
#include "render/PhysicsDebugDrawer.h"
#include "render/ShadingManager.h"
#include "render/SkyBox.h"
#include "render/TextureManager.h"

namespace platform {
class Window;
}

// The owner of the rendering device: the settings it was made with, the texture cache, the
// effects, the sky box, the sky colour with the fog that follows it and the view and projection
// matrices of the frame. The device is made at start-up and again whenever the video options
// apply new settings; every device resource of the game is released before and rebuilt after,
// through the application.
class GraphicsDevice : public Singleton<GraphicsDevice> {
public:
    static constexpr const char* kConfigPath = "data/config/gfxconfig.txt";
    static constexpr const char* kEffectList = "data/Effects/effectsconfig.txt";

    GraphicsDevice();
    ~GraphicsDevice();

    // Reads the settings (a missing file leaves the defaults; fullscreen defaults to the argument)
    // and makes the device on the window. False with the application's error text set on failure.
    bool Init(platform::Window* window, bool fullscreenDefault);
    // Makes the device again with new settings. When that fails after a device existed, the
    // previous settings are tried again and false is returned; when they fail too, the program
    // ends with the error box.
    bool Create(const GraphicsSettings& settings);
    void SaveConfig();
    void SetFog(uint32_t color, uint32_t mode, bool rangeFog, float density);
    void ApplySkyColor();
    void ReleaseDevice();
    void ReloadResources();
    void Shutdown();
    // Writes the back buffer to the file (BMP, or PNG by its extension); true when written.
    bool SaveScreenshot(const char* fileName);

    platform::gfx::Device* GetDevice() const { return m_device.get(); }
    const GraphicsSettings& GetSettings() const { return m_settings; }
    const platform::gfx::DisplayMode& GetDisplayMode() const { return m_displayMode; }
    TextureManager& GetTextureManager() { return m_textures; }
    ShadingManager& GetShadingManager() { return m_shading; }
    SkyBox& GetSkyBox() { return m_skyBox; }
    // What the physics world's debug view draws through; its meshes go and come with the device.
    PhysicsDebugDrawer& GetPhysicsDebugDrawer() { return m_physicsDebug; }

    EffectHandle* GetCurrentEffect() const { return m_currentEffect; }
    void SetCurrentEffect(EffectHandle* effect) { m_currentEffect = effect; }
    EffectHandle& GetDefaultEffect() { return m_defaultEffect; }
    EffectHandle& GetSharedEffect() { return m_sharedEffect; }
    EffectHandle& GetShieldEffect() { return m_shieldEffect; }

    void SetSkyColor(uint8_t red, uint8_t green, uint8_t blue)
    {
        m_skyRed = red;
        m_skyGreen = green;
        m_skyBlue = blue;
    }
    uint8_t SkyRed() const { return m_skyRed; }
    uint8_t SkyGreen() const { return m_skyGreen; }
    uint8_t SkyBlue() const { return m_skyBlue; }

    Matrix4& View() { return m_view; }
    Matrix4& Projection() { return m_projection; }
    Matrix4& ViewProjection() { return m_viewProjection; }
    Matrix4& CameraRotation() { return m_cameraRotation; }
    const Matrix4& Identity() const { return m_identity; }

private:
    bool CreateOnce(const GraphicsSettings& settings);

    platform::gfx::DisplayMode m_displayMode;
    platform::gfx::DeviceParams m_presentParams;
    TextureManager m_textures;
    ShadingManager m_shading;
    uint8_t m_skyRed = 206;
    uint8_t m_skyGreen = 199;
    uint8_t m_skyBlue = 123;
    EffectHandle* m_currentEffect = nullptr;
    GraphicsSettings m_settings;
    platform::Window* m_window = nullptr;
    std::unique_ptr<platform::gfx::Device> m_device;
    EffectHandle m_defaultEffect;
    EffectHandle m_sharedEffect;
    EffectHandle m_shieldEffect;
    SkyBox m_skyBox;
    PhysicsDebugDrawer m_physicsDebug;
    Matrix4 m_view;
    Matrix4 m_projection;
    Matrix4 m_viewProjection;
    Matrix4 m_cameraRotation;
    Matrix4 m_identity;
};
