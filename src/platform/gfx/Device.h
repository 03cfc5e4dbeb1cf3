#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "math/Matrix4.h"
#include "platform/gfx/DeviceState.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/ShaderSource.h"
#include "platform/gfx/Types.h"

namespace platform {
class Window;
}

namespace platform::gfx {

class Buffer;
class DeviceResource;
class Program;
class StateBlock;
class Texture;

struct DeviceParams {
    int width = 640;
    int height = 480;
    bool fullscreen = false;
    bool vsync = false;  // wait for the vertical blank at Present
};

// True when the video system is up and can make GL contexts (the window layer brings it up).
bool VideoAvailable();
// The desktop mode of the first display.
bool GetDisplayMode(DisplayMode& mode);
// The sizes the first display can show, each once, smallest first (by width, then height); the
// refresh rate is the highest the display offers at that size. Empty without video.
std::vector<DisplayMode> GetDisplayModes();

// What draws go through while an effect pass is active (Effect provides it): its program, and the
// upload of the effect's parameter values before each draw.
class PassBinding {
public:
    virtual ~PassBinding() = default;
    virtual Program* GetProgram() = 0;
    // The program made for the draw's alpha test and fog (see shader::FragmentVariant), or the
    // general one when that cannot be made; Commit then fills the program chosen last.
    virtual Program* SelectProgram(uint32_t alphaFunc, uint32_t fogMode) = 0;
    virtual void Commit() = 0;
};

// The rendering device on the game's window: an OpenGL 3.3 core context drawing into a back buffer
// of the requested size with 24-bit depth and 8-bit stencil, shown by Present. States, transforms
// and draws follow the model described in Types.h; a draw made outside an effect pass goes
// through the built-in program that does what the fixed-function pipeline did.
class Device {
    class Key {
        friend class Device;
        Key() = default;
    };

public:
    explicit Device(Key);

    // Makes the GL context on the window. Null with a reason in error when the window has no
    // surface, the context cannot be made, GL 3.3 is missing or the back buffer cannot be made.
    static std::unique_ptr<Device> Create(Window* window, const DeviceParams& params, std::string& error);
    ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceParams& Params() const { return m_params; }
    int BackBufferWidth() const { return m_params.width; }
    int BackBufferHeight() const { return m_params.height; }
    const Caps& GetCaps() const { return m_caps; }
    // Lowers the largest texture size the device reports (for exercising small-device paths).
    void LimitMaxTextureSize(int size);

    Result BeginScene();
    Result EndScene();
    bool InScene() const { return m_inScene; }
    // Clears the viewport's rectangle of the chosen buffers, whatever the write masks are.
    Result Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);
    // Shows the back buffer in the window, scaled to the window's size when it differs.
    Result Present();
    // Frames presented so far.
    uint64_t PresentCount() const { return m_presentCount; }
    // The swap interval in force: 0 presents at once, 1 waits for the vertical blank.
    int SwapInterval() const;

    Result SetRenderState(RenderState state, uint32_t value);
    Result SetRenderStateF(RenderState state, float value) { return SetRenderState(state, FloatBits(value)); }
    uint32_t GetRenderState(RenderState state) const;
    float GetRenderStateF(RenderState state) const { return BitsFloat(GetRenderState(state)); }
    Result SetSamplerState(int stage, SamplerState state, uint32_t value);
    uint32_t GetSamplerState(int stage, SamplerState state) const;
    Result SetTextureStageState(int stage, TextureStageState state, uint32_t value);
    uint32_t GetTextureStageState(int stage, TextureStageState state) const;
    Result SetTexture(int stage, Texture* texture);
    Texture* GetTexture(int stage) const;
    Result SetTransform(TransformType type, const Matrix4& matrix);
    const Matrix4& GetTransform(TransformType type) const;
    Result SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return m_state.viewport; }
    Result SetScissorRect(const Rect& rect);
    Result SetFVF(uint32_t fvf);
    uint32_t GetFVF() const { return m_state.fvf; }
    Result SetLight(int index, const Light& light);
    Result GetLight(int index, Light& light) const;
    Result LightEnable(int index, bool enable);
    bool IsLightEnabled(int index) const;
    Result SetMaterial(const Material& material);
    const Material& GetMaterial() const { return m_state.material; }

    // Stream 0: the vertex buffer drawn from, the byte offset of its first vertex and the stride
    // (0 takes the stride of the current vertex format).
    Result SetStreamSource(Buffer* buffer, uint32_t offset, uint32_t stride);
    Result SetIndices(Buffer* buffer);

    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
    Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                uint32_t startIndex, uint32_t primitiveCount);
    // Draws from memory; afterwards stream 0 (and for the indexed form the indices) are unset.
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                  const void* indices, IndexFormat format, const void* vertices, uint32_t stride);
    // Draws issued since the device was made.
    uint64_t DrawCount() const { return m_drawCount; }
    uint64_t PrimitiveCount() const { return m_primitiveCount; }

    std::unique_ptr<Buffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool);
    std::unique_ptr<Buffer> CreateIndexBuffer(uint32_t length, uint32_t usage, IndexFormat format, Pool pool);
    // An empty 2D texture in a lockable format (A8R8G8B8, X8R8G8B8, A4R4G4B4, R5G6B5, A1R5G5B5).
    std::unique_ptr<Texture> CreateTexture(int width, int height, int levels, uint32_t usage, PixelFormat format,
                                           Pool pool);
    std::unique_ptr<Texture> CreateTextureFromImage(const Image& image, int levels);

    // A block holding every state with its current value.
    std::unique_ptr<StateBlock> CreateStateBlock();
    // Between these two, state changes are recorded into the new block and not applied.
    Result BeginStateBlock();
    std::unique_ptr<StateBlock> EndStateBlock();
    bool IsRecording() const { return m_recording != nullptr; }

    // The back buffer as ARGB words, top row first (width x height of the back buffer).
    bool ReadBackBuffer(std::vector<uint32_t>& pixels);

    // ---- Internal to the layer.
    void SetPassBinding(PassBinding* binding) { m_pass = binding; }
    PassBinding* GetPassBinding() const { return m_pass; }
    Texture* LookupTexture(uint64_t id) const;
    // The 1 x 1 white texture of a GL target, which stands in for a missing texture.
    unsigned WhiteTexture(unsigned glTarget) const;
    // Binds a texture (or white) on a unit with the sampler states of a stage of this device.
    void BindStageSampler(int unit, int stage);
    // Sets a GL sampler object from sampler-state values (kSamplerStateCount of them).
    void ConfigureSampler(unsigned sampler, const uint32_t* states) const;
    const DeviceState& State() const { return m_state; }
    void Register(DeviceResource* resource);
    void Unregister(DeviceResource* resource);
    void RegisterTexture(Texture* texture);
    void UnregisterTexture(Texture* texture);
    void ForgetBuffer(const Buffer* buffer);
    // Makes this device's context current (draws and uploads assume it is).
    void MakeCurrent();

private:
    friend class StateBlock;

    bool Init(Window* window, const DeviceParams& params, std::string& error);
    void ApplyDirtyState();
    void ApplySamplers();
    Result Draw(PrimitiveType type, uint32_t primitiveCount, const uint8_t* vertexBase, unsigned vertexBuffer,
                uint32_t stride, uint32_t firstVertex, const void* indexOffset, unsigned indexBuffer,
                IndexFormat indexFormat, int32_t baseVertex, bool indexed);
    void SetupVertexArrays(unsigned buffer, const uint8_t* base, uint32_t stride);
    struct StreamRing {
        size_t capacity = 0;
        size_t cursor = 0;
    };
    // Copies data into the ring of a streaming buffer; returns its byte offset there.
    size_t StreamUpload(unsigned buffer, StreamRing& ring, const void* data, size_t bytes);
    struct FixedUniforms;
    struct FixedVariant;
    void UploadFixedFunction(const Program& program, const FixedUniforms& u, uint32_t fvf, bool points);
    // The built-in program made for the draw's stage, alpha-test and fog states; null when it
    // cannot be made (the general program draws then).
    FixedVariant* SelectFixedVariant(bool points);
    // The built-in program's own uniforms, looked up by name, and its samplers pointed at their units.
    static std::unique_ptr<FixedUniforms> BindFixedProgram(unsigned program);
    // The alpha test's compare function (0 without the test) and the fog mode (0 without fog).
    uint32_t AlphaTestFunc() const;
    uint32_t FogModeInUse() const;
    void UploadCommon(const Program& program, bool points);
    void BindFixedTextures();

    struct Sdl;
    std::unique_ptr<Sdl> m_sdl;

    DeviceParams m_params;
    Caps m_caps;
    DeviceState m_state;
    std::unique_ptr<StateBlock> m_recording;
    PassBinding* m_pass = nullptr;
    bool m_inScene = false;
    uint64_t m_presentCount = 0;
    uint64_t m_drawCount = 0;
    uint64_t m_primitiveCount = 0;

    Buffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0;
    uint32_t m_streamStride = 0;
    Buffer* m_indices = nullptr;

    // GL objects.
    unsigned m_fbo = 0;
    unsigned m_colorBuffer = 0;
    unsigned m_depthBuffer = 0;
    unsigned m_vao = 0;
    unsigned m_streamVbo = 0;
    unsigned m_streamIbo = 0;
    StreamRing m_vertexRing;
    StreamRing m_indexRing;
    unsigned m_samplers[kMaxTextureStages] = {};
    unsigned m_white2D = 0;
    unsigned m_whiteCube = 0;
    unsigned m_white3D = 0;
    std::unique_ptr<Program> m_fixed;
    std::unique_ptr<FixedUniforms> m_fixedUniforms;
    // Made at their first draw; a state that fails to build one is remembered as null.
    std::map<shader::FixedStages, std::unique_ptr<FixedVariant>> m_fixedVariants;
    bool m_anisotropy = false;

    // Which groups of GL state must be set again before the next draw.
    uint32_t m_dirty = ~0u;
    uint32_t m_dirtySamplers = ~0u;

    std::unordered_set<DeviceResource*> m_resources;
    std::unordered_map<uint64_t, Texture*> m_textures;
};

// Stage 0 gives the texture times the vertex colour, in colour and alpha alike, and stage 1 is
// off: how the interface, the fonts and the panels draw their textured quads.
void SetTextureTimesDiffuse(Device& d);

}  // namespace platform::gfx
