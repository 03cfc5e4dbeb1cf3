/*
 * Makes the rendering device from the stored settings and makes it again when they change, falling
 * back to the previous settings if the new ones fail. Init checks the display and the requested
 * size, then hands over to Create, which lets CreateOnce do each attempt. An attempt releases
 * everything that hangs on the old device, makes the new one, sets its states, loads the effects
 * and only then has the other resources rebuilt. The remaining methods need that device: fog and
 * sky colour are written to it, and screenshots are read back from it.
 */
#include "render/GraphicsDevice.h"

#include <cstdlib>

#include "app/Application.h"
#include "app/ConfigFile.h"
#include "app/Log.h"
#include "math/Vector4.h"
#include "platform/Window.h"
#include "platform/gfx/ImageWriter.h"
#include "render/ParticleSystem.h"
#include "render/StandardRenderers.h"

namespace {

constexpr const char* kNoInterface = "Failed to create Direct3D interface.";
constexpr const char* kNoDisplayMode = "Failed to get adaptor display mode.";
constexpr const char* kNoDevice = "Video card does not support hardware acceleration.\nFailed to create Direct3D device.";

// Without an application the text is dropped, and the caller's false is the only sign of failure.
void SetErrorText(const char* text)
{
    if (Application* app = Application::Instance()) app->SetErrorText(text);
}

}  // namespace

GraphicsDevice::GraphicsDevice() = default;

GraphicsDevice::~GraphicsDevice()
{
    // Members are destroyed in reverse order of declaration, so the texture cache and the effects
    // would outlive m_device. Releasing them here first keeps their device resources from being
    // freed after the device is gone.
    Shutdown();
    m_skyBox.Release();
}

bool GraphicsDevice::Init(platform::Window* window, bool fullscreenDefault)
{
    m_window = window;
    ConfigFile file;
    file.Load(kConfigPath);
    if (!platform::gfx::VideoAvailable()) {
        SetErrorText(kNoInterface);
        return false;
    }
    if (!platform::gfx::GetDisplayMode(m_displayMode)) {
        SetErrorText(kNoDisplayMode);
        return false;
    }
    GraphicsSettings settings;
    // Set before ReadFrom, so that a value in the file can still override the argument.
    settings.fullscreen = fullscreenDefault;
    settings.ReadFrom(file);
    // A size the display cannot show (a hand-edited file, or one from a larger screen) must not
    // keep the game from starting: it starts at the default size instead. A display that
    // reports no size bounds nothing.
    const GraphicsSettings defaults;
    const bool displayKnown = m_displayMode.width > 0 && m_displayMode.height > 0;
    // One bad dimension replaces both, so the default pair stays together: 2560 x 1080 on a 1920 x
    // 1080 display starts at the default width and height.
    if (settings.width <= 0 || settings.height <= 0 ||
        (displayKnown && (settings.width > m_displayMode.width || settings.height > m_displayMode.height))) {
        qlog::Printf("GraphicsDevice::Init - %s asks for %d x %d, which the display (%d x %d) does not offer; "
                     "starting at %d x %d\n",
                     kConfigPath, settings.width, settings.height, m_displayMode.width, m_displayMode.height,
                     defaults.width, defaults.height);
        settings.width = defaults.width;
        settings.height = defaults.height;
    }
    return Create(settings);
}

bool GraphicsDevice::Create(const GraphicsSettings& settings)
{
    const bool hadDevice = m_device != nullptr;
    // A copy, because CreateOnce overwrites m_settings before it knows whether the device can be
    // made.
    const GraphicsSettings previous = m_settings;
    if (CreateOnce(settings)) return true;
    if (!hadDevice) return false;
    // The video options asked for something this machine cannot do: keep playing with what worked.
    qlog::Line("GraphicsDevice::Create - the new settings failed; restoring the previous ones");
    // Still false although a device exists again: the caller learns that its own settings were not
    // taken. GetSettings then returns the previous ones.
    if (CreateOnce(previous)) return false;
    const std::string text = Application::Instance() ? Application::Instance()->StartupFailureText()
                                                     : std::string(kNoDevice);
    platform::MessageBox("Qor - Error", text.c_str());
    // The log is flushed before the exit, so the lines about both failed attempts are not left in
    // a buffer.
    qlog::Flush();
    std::exit(1);
}

bool GraphicsDevice::CreateOnce(const GraphicsSettings& settings)
{
    Application* app = Application::Instance();
    // The old device and all that was made from it go first, even on the first call, when there is
    // nothing to release yet. From here until the end of a successful attempt, pointers from
    // GetDevice or GetCurrentEffect must not be kept.
    if (app) app->OnDeviceLost();
    else ReleaseDevice();

    m_settings = settings;
    m_presentParams = platform::gfx::DeviceParams{settings.width, settings.height, settings.fullscreen,
                                                  settings.waitvsync};
    if (app) app->SetFullscreenStyle(settings.fullscreen);

    platform::Window* window = app && app->GetWindow() ? app->GetWindow() : m_window;
    std::string reason;
    m_device = platform::gfx::Device::Create(window, m_presentParams, reason);
    // On this path m_device stays null and the effects stay released, so Create must either
    // restore a device or report the failure.
    if (!m_device) {
        qlog::Line(kNoDevice);
        if (!reason.empty()) qlog::Line("GraphicsDevice::Create - " + reason);
        SetErrorText(kNoDevice);
        return false;
    }

    if (app) app->SetClientSize(settings.width, settings.height);
    else if (window) platform::MoveWindow(window, 0, 0, settings.width, settings.height);

    // A new device starts with its own default states, so lighting and the filters are set again
    // on each creation.
    m_device->SetRenderState(platform::gfx::RenderState::Lighting, 0);
    m_identity.SetIdentity();
    m_device->SetSamplerState(0, platform::gfx::SamplerState::MinFilter, platform::gfx::kFilterLinear);
    m_device->SetSamplerState(0, platform::gfx::SamplerState::MagFilter, platform::gfx::kFilterLinear);
    m_device->SetSamplerState(0, platform::gfx::SamplerState::MipFilter, platform::gfx::kFilterLinear);

    // The list must be loaded before the handles are looked up by name in it.
    m_shading.Load(kEffectList, m_device.get());
    m_shading.Find(m_defaultEffect, "default");
    m_shading.Find(m_sharedEffect, "shared");
    m_shading.Find(m_shieldEffect, "shield");

    // The six particle renderers are made here, after the effects they look up.
    RegisterStandardRenderers();

    SetSkyColor(206, 199, 123);
    // The same colour as the line above, packed with full alpha: 0xCE is 206, 0xC7 is 199 and 0x7B
    // is 123. SetSkyColor only stores its bytes, so the fog has to be set separately.
    SetFog(0xFFCEC77Bu, platform::gfx::kFogExp2, false, 0.003f);
    // ReleaseDevice cleared this pointer; drawing starts again from the default effect.
    m_currentEffect = &m_defaultEffect;

    if (app) app->OnDeviceReset();
    else ReloadResources();
    return true;
}

void GraphicsDevice::SaveConfig()
{
    ConfigFile file;
    m_settings.WriteTo(file);
    if (!file.Save(kConfigPath)) qlog::Line(std::string("GraphicsDevice::SaveConfig - cannot write ") + kConfigPath);
}

void GraphicsDevice::SetFog(uint32_t color, uint32_t mode, bool rangeFog, float density)
{
    if (!m_device) return;
    using platform::gfx::RenderState;
    m_device->SetRenderState(RenderState::FogEnable, 1);
    m_device->SetRenderState(RenderState::FogColor, color);
    // Linear fog uses the fixed distances 400 and 750 and ignores density; the other modes use
    // density and no distances.
    if (mode == platform::gfx::kFogLinear) {
        m_device->SetRenderState(RenderState::FogTableMode, platform::gfx::kFogLinear);
        m_device->SetRenderStateF(RenderState::FogStart, 400.0f);
        m_device->SetRenderStateF(RenderState::FogEnd, 750.0f);
    } else {
        m_device->SetRenderState(RenderState::FogTableMode, mode);
        m_device->SetRenderStateF(RenderState::FogDensity, density);
    }
    if (rangeFog) m_device->SetRenderState(RenderState::RangeFogEnable, 1);
}

// Carries the stored sky bytes to the device, so it has to follow SetSkyColor for a change to
// show. Fog takes them packed, the effects as fractions: 206 becomes about 0.808.
void GraphicsDevice::ApplySkyColor()
{
    SetFog(0xFF000000u | uint32_t(m_skyRed) << 16 | uint32_t(m_skyGreen) << 8 | uint32_t(m_skyBlue),
           platform::gfx::kFogExp2, false, 0.003f);
    const Vector4 sky(m_skyRed / 255.0f, m_skyGreen / 255.0f, m_skyBlue / 255.0f, 0.5f);
    // The value is shared by every effect of the pool: any effect that declares it can carry it.
    if (platform::gfx::Effect* e = m_skyBox.GetEffect().Get()) e->SetVector("skycolor", sky);
    else if (platform::gfx::Effect* s = m_sharedEffect.Get()) s->SetVector("skycolor", sky);
}

void GraphicsDevice::ReleaseDevice()
{
    // Cleared first, since it may point to one of the handles released below.
    m_currentEffect = nullptr;
    m_defaultEffect.Release();
    m_sharedEffect.Release();
    m_shieldEffect.Release();
    m_skyBox.ReleaseMesh();
    m_skyBox.GetEffect().Release();
    m_physicsDebug.ReleaseMeshes();
    // The particle renderers go with the device (their buffers are the device's). At shut-down
    // the particle system is deleted before this device, hence the presence test.
    if (ParticleSystem* particles = ParticleSystem::Instance()) particles->ClearRenderers();
    m_textures.ReleaseAll();
    m_shading.Release();
    // Last, after everything above has let go of what it made from the device.
    m_device.reset();
}

// Needs a live device, so CreateOnce reaches it only after the device and its effects are ready.
void GraphicsDevice::ReloadResources()
{
    m_textures.ReloadAll(m_device.get());
    m_skyBox.Load("SkyBoxCube.dds", "skybox");
    m_physicsDebug.CreateMeshes(m_device.get());
}

void GraphicsDevice::Shutdown()
{
    ReleaseDevice();
}

bool GraphicsDevice::SaveScreenshot(const char* fileName)
{
    // A null or empty name fails before the back buffer is read.
    if (!m_device || !fileName || !*fileName) return false;
    std::vector<uint32_t> pixels;
    if (!m_device->ReadBackBuffer(pixels)) return false;
    return platform::gfx::WriteImageFile(fileName, m_device->BackBufferWidth(), m_device->BackBufferHeight(), pixels);
}
