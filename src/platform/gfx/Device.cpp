/*
 * Translates a state-and-draw interface with fixed-function features into OpenGL 3.3 core calls on
 * an SDL window. Setters store values in m_state, or in m_recording while a state block is being
 * recorded, and mark dirty bits for state GL itself holds. The four public draw calls validate
 * their input and meet in Draw, which flushes the dirty state, picks a program, uploads uniforms
 * and issues the GL call. Rendering goes to an off-screen back buffer that Present copies to the
 * window. Coordinates arrive with the top row first and are flipped on their way to GL.
 */
#include "platform/gfx/Device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/GlDriver.h"
#include "platform/SdlBridge.h"
#include "platform/gfx/Buffer.h"
#include "platform/gfx/Program.h"
#include "platform/gfx/ShaderSource.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

// The window belongs to the caller and is not destroyed here. The context is made in Init and
// deleted in the destructor, and a null context tells the other methods that no GL call may be
// made.
struct Device::Sdl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// Uniform locations of one linked fixed-function program. BindFixedProgram fills them by position,
// so the order of these fields must match the order of its name list. A uniform the linker dropped
// has location -1, which glUniform calls ignore.
struct Device::FixedUniforms {
    int world, view, proj, rhw, lighting, hasNormal, hasDiffuse, hasSpecular, hasPointSize, colorVertex, rangeFog;
    int ambient, matDiffuse, matAmbient, matSpecular, matEmissive, matSource;
    int lightCount, lightPos, lightDir, lightDiffuse, lightAmbient, lightAtten;
    int texCoordIndex, pointScale, pointScaleABC, pointSizeRange;
    int texType, colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, tfactor, flat, pointSprite, isPoints,
        specularEnable;
};

// A fixed-function program built for one combination of stage states, with its own locations,
// since these can differ from one linked program to the next. Both pointers are set together in
// SelectFixedVariant.
struct Device::FixedVariant {
    std::unique_ptr<Program> program;
    std::unique_ptr<FixedUniforms> uniforms;
};

namespace {

// One bit for each group of GL state that ApplyDirtyState sends together. Setters raise the bits,
// and so does code that changes GL state behind m_state's back, such as Clear and Present.
enum DirtyGroup : uint32_t {
    kDirtyDepth = 1,
    kDirtyBlend = 2,
    kDirtyStencil = 4,
    kDirtyRaster = 8,
    kDirtyViewport = 16,
    kDirtyScissor = 32,
};

// Finds which GL state a render state feeds, so that a change resends that group alone.
uint32_t GroupOf(RenderState s)
{
    switch (s) {
    case RenderState::ZEnable:
    case RenderState::ZWriteEnable:
    case RenderState::ZFunc: return kDirtyDepth;
    case RenderState::AlphaBlendEnable:
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
    case RenderState::BlendOp:
    case RenderState::BlendFactor: return kDirtyBlend;
    case RenderState::StencilEnable:
    case RenderState::StencilFunc:
    case RenderState::StencilRef:
    case RenderState::StencilMask:
    case RenderState::StencilWriteMask:
    case RenderState::StencilFail:
    case RenderState::StencilZFail:
    case RenderState::StencilPass:
    case RenderState::TwoSidedStencilMode:
    case RenderState::CcwStencilFunc:
    case RenderState::CcwStencilFail:
    case RenderState::CcwStencilZFail:
    case RenderState::CcwStencilPass: return kDirtyStencil;
    case RenderState::CullMode:
    case RenderState::FillMode:
    case RenderState::ColorWriteEnable:
    case RenderState::DepthBias:
    case RenderState::SlopeScaleDepthBias:
    // ScissorTestEnable shares this case, which is why the scissor bit is raised with the raster
    // bit. For the other states here it costs one repeated scissor call.
    case RenderState::ScissorTestEnable: return kDirtyRaster | kDirtyScissor;
    default: return 0;  // read by the shaders at every draw
    }
}

// A value outside the listed ones passes everything, the same reading AlphaTestFunc gives an
// unknown alpha function.
GLenum GlCompare(uint32_t f)
{
    switch (f) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Unlisted factors fall back to GL_ONE, so a bad value still gives GL a valid enum.
GLenum GlBlendFactor(uint32_t f)
{
    switch (f) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case kBlendFactorConst: return GL_CONSTANT_COLOR;
    case kBlendInvFactorConst: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum GlBlendOp(uint32_t op)
{
    switch (op) {
    case kBlendOpSubtract: return GL_FUNC_SUBTRACT;
    case kBlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case kBlendOpMin: return GL_MIN;
    case kBlendOpMax: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The saturating forms stop at the ends of the 8-bit range and the plain ones wrap: from 255,
// kStencilIncrSat stays at 255 while kStencilIncr goes to 0. Unlisted values keep the stored
// stencil.
GLenum GlStencilOp(uint32_t op)
{
    switch (op) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum GlPrimitive(PrimitiveType t)
{
    switch (t) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// The draw calls test this before they count vertices or call GlPrimitive, so a number cast to the
// enum from outside 1 to 6 is refused early.
bool ValidPrimitive(PrimitiveType t)
{
    return int(t) >= 1 && int(t) <= 6;
}

// A byte offset into the bound GL buffer, in the pointer form GL takes it.
const uint8_t* OffsetPointer(size_t offset)
{
    return reinterpret_cast<const uint8_t*>(uintptr_t(offset));
}

// The smallest and largest index among count indices from first.
void IndexRange(const uint8_t* data, uint32_t first, uint32_t count, bool wide, uint32_t& smallest, uint32_t& largest)
{
    // The start values are inverted so that the first index replaces both. With a count of zero
    // they stay inverted, smallest above largest.
    smallest = UINT32_MAX;
    largest = 0;
    for (uint32_t i = first; i < first + count; ++i) {
        uint32_t v;
        // Indices are copied out with memcpy because the byte pointer carries no promise of
        // alignment for 16-bit or 32-bit reads.
        if (wide) {
            std::memcpy(&v, data + size_t(i) * 4, 4);
        } else {
            uint16_t s;
            std::memcpy(&s, data + size_t(i) * 2, 2);
            v = s;
        }
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
}

// kAddressMirrorOnce shares GL_MIRRORED_REPEAT with kAddressMirror; the two modes agree for
// coordinates from -1 to 1. Unlisted values repeat.
GLint GlAddress(uint32_t a)
{
    switch (a) {
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case kAddressBorder: return GL_CLAMP_TO_BORDER;
    case kAddressMirrorOnce: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// A location of -1 means the program does not use the uniform, and the call is skipped.
void SetColorUniform(int location, const ColorValue& c)
{
    if (location >= 0) glUniform4f(location, c.r, c.g, c.b, c.a);
}

void SetMatrixUniform(int location, const Matrix4& m)
{
    // The game's matrices are row-vector matrices; uploaded transposed, the shaders write v * M as
    // the game does.
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_TRUE, m.Data());
}

// Makes a 1 x 1 opaque white texture for a target. It stands in where a stage has no usable
// texture, so a sampler reads 1 in every channel and a multiplication by it changes nothing. The
// caller owns the returned name.
unsigned MakeWhite(GLenum target)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    // All six faces are filled because a cube map with a face missing is incomplete, and sampling
    // it would not give white.
    if (target == GL_TEXTURE_CUBE_MAP) {
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    } else if (target == GL_TEXTURE_3D) {
        glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    } else {
        glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(target, 0);
    return name;
}

}  // namespace

// The display queries below test this first and report failure or an empty list when SDL's video
// subsystem has not been started.
bool VideoAvailable()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// Reports the desktop mode of display 0. On failure mode keeps what the caller had in it.
bool GetDisplayMode(DisplayMode& mode)
{
    if (!VideoAvailable()) return false;
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    mode.width = m.w;
    mode.height = m.h;
    mode.refreshRate = m.refresh_rate;
    mode.format = SDL_ISPIXELFORMAT_ALPHA(m.format) ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
    return true;
}

// Lists the sizes of display 0 once each, smallest width first and then smallest height. SDL
// reports a size again for every refresh rate and pixel format, so entries of equal size are
// merged and the highest rate kept: 1920 x 1080 at 60 and at 144 Hz becomes one entry with 144.
std::vector<DisplayMode> GetDisplayModes()
{
    std::vector<DisplayMode> modes;
    if (!VideoAvailable()) return modes;
    // SDL returns a negative count on failure; the loop then does not run and the list stays
    // empty.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        auto same = std::find_if(modes.begin(), modes.end(),
                                 [&m](const DisplayMode& d) { return d.width == m.w && d.height == m.h; });
        // The merged entry keeps the pixel format of the mode that was met first.
        if (same != modes.end()) {
            same->refreshRate = std::max(same->refreshRate, m.refresh_rate);
            continue;
        }
        DisplayMode mode;
        mode.width = m.w;
        mode.height = m.h;
        mode.refreshRate = m.refresh_rate;
        mode.format = SDL_ISPIXELFORMAT_ALPHA(m.format) ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
        modes.push_back(mode);
    }
    std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    return modes;
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

Device::Device(Key) {}

// A failed Init destroys the half-built device on return. The destructor therefore has to cope
// with a device that stopped at any step of Init.
std::unique_ptr<Device> Device::Create(Window* window, const DeviceParams& params, std::string& error)
{
    auto device = std::make_unique<Device>(Key{});
    if (!device->Init(window, params, error)) return nullptr;
    return device;
}

// Builds everything the device needs in dependency order: window, context, capabilities, back
// buffer, helper objects, built-in shader, then default state. Each failure fills error and
// returns false at once, leaving the clean-up to the destructor.
bool Device::Init(Window* window, const DeviceParams& params, std::string& error)
{
    m_sdl = std::make_unique<Sdl>();
    m_sdl->window = SdlWindowOf(window);
    if (!m_sdl->window) {
        error = "the window has no surface to draw on";
        return false;
    }
    // The size is checked before any GL work, since it goes straight into the renderbuffer storage
    // and all later row flips depend on it.
    if (params.width <= 0 || params.height <= 0 || params.width > 16384 || params.height > 16384) {
        error = "the back buffer size " + std::to_string(params.width) + " x " + std::to_string(params.height) +
                " is out of range";
        return false;
    }
    m_params = params;

    // SDL reads the version and profile attributes when it creates the context, so they have to be
    // set before SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (params.fullscreen && !(SDL_GetWindowFlags(m_sdl->window) & SDL_WINDOW_FULLSCREEN)) {
        // Full screen is asked of the window manager; where none answers (a bare X server) the
        // window would stay as it was, so it is first made to cover the display itself.
        SDL_Rect bounds{};
        // SDL_GetWindowDisplayIndex returns a negative number on failure; the clamp to 0 then
        // picks the first display.
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(m_sdl->window)), &bounds) == 0) {
            SDL_SetWindowPosition(m_sdl->window, bounds.x, bounds.y);
            SDL_SetWindowSize(m_sdl->window, bounds.w, bounds.h);
        }
    }
    // The desktop form of full screen keeps the display's own mode. The back buffer still has the
    // size asked for in params, and Present scales it to the window.
    SDL_SetWindowFullscreen(m_sdl->window, params.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    m_sdl->context = SDL_GL_CreateContext(m_sdl->window);
    if (!m_sdl->context) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    // The version query, the swap interval and all GL calls below act on the current context, so
    // this must come first.
    SDL_GL_MakeCurrent(m_sdl->window, m_sdl->context);
    KeepGlDriverLoaded();
    // epoxy gives the version as ten times the major number plus the minor, so 33 is 3.3.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available";
        return false;
    }
    SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);

    GLint maxTexture = 0, max3D = 0, units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    GLfloat pointRange[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointRange);
    // Width and height share one limit. LimitMaxTextureSize relies on the two being equal and
    // compares the width alone.
    m_caps.maxTextureWidth = m_caps.maxTextureHeight = maxTexture;
    m_caps.maxVolumeExtent = max3D;
    m_caps.maxPointSize = pointRange[1];
    // A driver may offer more units than the state arrays have stages, so the smaller of the two
    // is reported.
    m_caps.maxSimultaneousTextures = std::min<int>(units, kMaxTextureStages);
    // UploadFixedFunction sends at most four lights, and its arrays are sized for that. This
    // number and that loop have to change together.
    m_caps.maxActiveLights = 4;
    // Anisotropic filtering is an extension before OpenGL 4.6 and core from then on.
    // ConfigureSampler leaves the parameter alone when this is false, because setting it would be
    // a GL error.
    m_anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_gl_version() >= 46;

    // The back buffer: colour plus 24-bit depth and 8-bit stencil, whatever the window offers.
    glGenFramebuffers(1, &m_fbo);
    glGenRenderbuffers(1, &m_colorBuffer);
    glGenRenderbuffers(1, &m_depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, params.width, params.height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, params.width, params.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    // An incomplete framebuffer would make every clear and draw fail, so creation stops here.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the back buffer could not be made";
        return false;
    }

    // A core profile refuses to draw without a vertex array object. This single one is set up
    // again for each draw by SetupVertexArrays.
    glGenVertexArrays(1, &m_vao);
    glGenBuffers(1, &m_streamVbo);
    glGenBuffers(1, &m_streamIbo);
    // One sampler object per stage keeps filtering and addressing apart from the textures, so one
    // texture can be bound to two stages with different sampler states.
    glGenSamplers(kMaxTextureStages, m_samplers);
    m_white2D = MakeWhite(GL_TEXTURE_2D);
    m_whiteCube = MakeWhite(GL_TEXTURE_CUBE_MAP);
    m_white3D = MakeWhite(GL_TEXTURE_3D);

    std::string log;
    bool compiled = false;
    // The general fixed-function program takes its stage states from uniforms. Draw falls back on
    // it whenever no specialised variant is to be had, so the device cannot work without it.
    m_fixed = Program::Build(shader::FixedFunctionVertex(), shader::FixedFunctionFragment(), log, compiled);
    if (!m_fixed) {
        error = "the built-in shader does not build: " + log;
        return false;
    }
    m_fixedUniforms = BindFixedProgram(m_fixed->Name());

    // The game's conventions: clockwise triangles face the viewer, the first vertex of a
    // primitive carries its flat colour, point sizes come from the shaders.
    glFrontFace(GL_CW);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // With an unpack alignment of 1, rows of pixels handed to GL are taken as tightly packed
    // whatever their width. Reading back uses 4-byte pixels, which suit a pack alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    // The state must be filled before the Clear below, which limits itself to the viewport and
    // scissor held in m_state.
    m_state = DeviceState::Defaults(params.width, params.height);
    // With every bit raised, the first draw sends all state groups and configures all samplers,
    // whatever values GL started with.
    m_dirty = ~0u;
    m_dirtySamplers = ~0u;
    // GL leaves new buffers undefined: start from black, far depth and an empty stencil.
    Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, 1.0f, 0);
    return true;
}

// Tears down in the reverse sense of Init: resources let go of the device first, then the GL
// objects are deleted while the context is still current, and the context goes last. It also runs
// for a device whose Init failed part of the way.
Device::~Device()
{
    // GL names are deleted in whichever context is current, so this device's own must be current
    // before anything is released.
    if (m_sdl && m_sdl->context) SDL_GL_MakeCurrent(m_sdl->window, m_sdl->context);
    m_recording.reset();
    // Resources that outlive the device lose their GL names with the context.
    std::vector<DeviceResource*> resources(m_resources.begin(), m_resources.end());
    for (DeviceResource* r : resources) {
        r->OnDeviceGone();
        r->m_device = nullptr;
    }
    m_resources.clear();
    m_textures.clear();
    if (m_sdl && m_sdl->context) {
        // The programs are released here by hand. Left to the members' own destruction, they would
        // go after the context had been deleted.
        m_fixed.reset();
        m_fixedVariants.clear();
        if (m_vao) glDeleteVertexArrays(1, &m_vao);
        if (m_streamVbo) glDeleteBuffers(1, &m_streamVbo);
        if (m_streamIbo) glDeleteBuffers(1, &m_streamIbo);
        glDeleteSamplers(kMaxTextureStages, m_samplers);
        const GLuint whites[3] = {m_white2D, m_whiteCube, m_white3D};
        glDeleteTextures(3, whites);
        if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
        const GLuint rbs[2] = {m_colorBuffer, m_depthBuffer};
        glDeleteRenderbuffers(2, rbs);
        SDL_GL_MakeCurrent(m_sdl->window, nullptr);
        SDL_GL_DeleteContext(m_sdl->context);
        m_sdl->context = nullptr;
    } else {
        // Without a context no GL call can be made, so the programs are told to forget their
        // names.
        if (m_fixed) m_fixed->Forget();
        // An entry can be null: SelectFixedVariant stores one for a combination that failed to
        // build.
        for (auto& [stages, variant] : m_fixedVariants)
            if (variant) variant->program->Forget();
    }
}

// Makes this device's context current if another one is. The comparison saves a context switch in
// the usual case, so callers can use this freely before GL work.
void Device::MakeCurrent()
{
    if (m_sdl && m_sdl->context && SDL_GL_GetCurrentContext() != m_sdl->context)
        SDL_GL_MakeCurrent(m_sdl->window, m_sdl->context);
}

// The limit can be lowered but not raised. After a call with 2048, a call with 4096 changes
// nothing, and zero or negative sizes are ignored. Volume textures have their own limit and are
// not affected.
void Device::LimitMaxTextureSize(int size)
{
    if (size > 0 && size < m_caps.maxTextureWidth) m_caps.maxTextureWidth = m_caps.maxTextureHeight = size;
}

// The set holds plain pointers and does not own them. It exists so that the destructor can reach
// resources that are still alive.
void Device::Register(DeviceResource* resource)
{
    m_resources.insert(resource);
}

void Device::Unregister(DeviceResource* resource)
{
    m_resources.erase(resource);
}

// State refers to textures by id, and this map turns an id back into a pointer. A texture that has
// been unregistered is then found as null, where a stored pointer would dangle.
void Device::RegisterTexture(Texture* texture)
{
    m_textures[texture->Id()] = texture;
}

void Device::UnregisterTexture(Texture* texture)
{
    m_textures.erase(texture->Id());
}

// Id 0 means that no texture is set. An id whose texture is gone gives null too, so a stage
// holding it draws as if it were empty.
Texture* Device::LookupTexture(uint64_t id) const
{
    if (!id) return nullptr;
    auto it = m_textures.find(id);
    return it == m_textures.end() ? nullptr : it->second;
}

// Buffers, unlike textures, are held as plain pointers, so each binding to a buffer that is going
// away must be cleared. The draw calls then refuse to run until another is set.
void Device::ForgetBuffer(const Buffer* buffer)
{
    if (m_stream == buffer) m_stream = nullptr;
    if (m_indices == buffer) m_indices = nullptr;
}

// Any target other than cube map and 3D gets the 2D texture.
unsigned Device::WhiteTexture(unsigned target) const
{
    if (target == GL_TEXTURE_CUBE_MAP) return m_whiteCube;
    if (target == GL_TEXTURE_3D) return m_white3D;
    return m_white2D;
}

// ---------------------------------------------------------------------------------------------
// Scenes, clearing, presenting

Result Device::BeginScene()
{
    if (m_inScene) return kInvalidCall;
    m_inScene = true;
    return kOk;
}

// The flush starts the queued commands on their way without waiting for them to finish.
Result Device::EndScene()
{
    if (!m_inScene) return kInvalidCall;
    m_inScene = false;
    glFlush();
    return kOk;
}

// Clears the part of the back buffer inside the viewport and, when the scissor test is on, inside
// the scissor rectangle too. No flags, or an empty intersection, is success with nothing done.
Result Device::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    if (!(flags & (kClearTarget | kClearZBuffer | kClearStencil))) return kOk;
    const Viewport& vp = m_state.viewport;
    int left = int(vp.x), top = int(vp.y), right = int(vp.x + vp.width), bottom = int(vp.y + vp.height);
    if (m_state.rs[int(RenderState::ScissorTestEnable)]) {
        left = std::max(left, int(m_state.scissor.left));
        top = std::max(top, int(m_state.scissor.top));
        right = std::min(right, int(m_state.scissor.right));
        bottom = std::min(bottom, int(m_state.scissor.bottom));
    }
    if (right <= left || bottom <= top) return kOk;
    MakeCurrent();
    // glClear obeys the scissor box but not the viewport, so the intersection is applied as a
    // scissor box even when the game's scissor test is off.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom. In a back buffer 600 high, a region from row 100 to row 300
    // starts at GL row 600 - 300 = 300 and is 200 high.
    glScissor(left, m_params.height - bottom, right - left, bottom - top);
    GLbitfield bits = 0;
    if (flags & kClearTarget) {
        const ColorValue c = ColorFromArgb(argb);
        // The back buffer has no alpha of its own: it always reads as opaque.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(c.r, c.g, c.b, 1.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer) {
        // Clears obey the write masks. If the last draw had depth writes off, the depth clear
        // would do nothing without this line; the colour and stencil masks are opened for the same
        // reason.
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        glStencilMask(0xFF);
        // The stencil buffer has 8 bits, so the value is cut to 0 to 255: 0x1FF clears to 255.
        glClearStencil(GLint(stencil & 0xFF));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    // The masks and the scissor box no longer match m_state. Raising these bits makes the next
    // draw restore them; without that, a draw with depth writes off would write depth.
    m_dirty |= kDirtyRaster | kDirtyScissor | kDirtyDepth | kDirtyStencil;
    return kOk;
}

// Copies the back buffer to the window and swaps. Sizes may differ, as in full screen, and the
// picture is then stretched over the whole drawable area without regard to its proportions.
Result Device::Present()
{
    if (!m_sdl || !m_sdl->context) return kInvalidCall;
    MakeCurrent();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_sdl->window, &dw, &dh);
    // When SDL reports no usable drawable size, the back buffer's own size is used.
    if (dw <= 0 || dh <= 0) {
        dw = m_params.width;
        dh = m_params.height;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A blit is cut by the scissor box like a draw, so a test left on would copy just part of the
    // picture.
    glDisable(GL_SCISSOR_TEST);
    // Both framebuffers count rows from the bottom, so no flip is needed. Equal sizes are copied
    // pixel for pixel; others are smoothed.
    glBlitFramebuffer(0, 0, m_params.width, m_params.height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT,
                      (dw == m_params.width && dh == m_params.height) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m_sdl->window);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    // Turning the scissor test off went past m_state, and the next draw has to set it again.
    m_dirty |= kDirtyRaster | kDirtyScissor;
    ++m_presentCount;
    return kOk;
}

int Device::SwapInterval() const
{
    return (m_sdl && m_sdl->context) ? SDL_GL_GetSwapInterval() : 0;
}

// Fills pixels with the back buffer as 0xAARRGGBB values, top row first, w * h of them.
bool Device::ReadBackBuffer(std::vector<uint32_t>& pixels)
{
    const int w = m_params.width, h = m_params.height;
    std::vector<uint32_t> raw(size_t(w) * h);
    MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    // BGRA order with the reversed packed type puts blue in the lowest byte of each 32-bit value
    // on any byte order.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, raw.data());
    pixels.resize(raw.size());
    // GL delivers the bottom row first, so rows are turned over: with a height of 480, row 0 of
    // the result is row 479 of raw. Alpha is forced to 255 to match a back buffer that reads as
    // opaque.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = raw[size_t(h - 1 - y) * w + x] | 0xFF000000u;
    return glGetError() == GL_NO_ERROR;
}

// ---------------------------------------------------------------------------------------------
// States

Result Device::SetRenderState(RenderState state, uint32_t value)
{
    const int i = int(state);
    if (i < 0 || i >= kRenderStateCount) return kInvalidCall;
    if (m_recording) {
        m_recording->m_values.rs[i] = value;
        m_recording->m_mask.rs.set(size_t(i));
        return kOk;
    }
    // Games set the same value again and again; comparing first avoids resending a group to GL.
    // States that GroupOf maps to 0 are stored all the same and read at the next draw.
    if (m_state.rs[i] != value) {
        m_state.rs[i] = value;
        m_dirty |= GroupOf(state);
    }
    return kOk;
}

uint32_t Device::GetRenderState(RenderState state) const
{
    const int i = int(state);
    return (i < 0 || i >= kRenderStateCount) ? 0 : m_state.rs[i];
}

// Each stage has one bit in m_dirtySamplers, so changing stage 2 raises bit value 4 and
// ApplySamplers rewrites that sampler alone.
Result Device::SetSamplerState(int stage, SamplerState state, uint32_t value)
{
    const int i = int(state);
    if (stage < 0 || stage >= kMaxTextureStages || i < 0 || i >= kSamplerStateCount) return kInvalidCall;
    if (m_recording) {
        m_recording->m_values.ss[stage][i] = value;
        m_recording->m_mask.ss[stage].set(size_t(i));
        return kOk;
    }
    if (m_state.ss[stage][i] != value) {
        m_state.ss[stage][i] = value;
        m_dirtySamplers |= 1u << stage;
    }
    return kOk;
}

uint32_t Device::GetSamplerState(int stage, SamplerState state) const
{
    const int i = int(state);
    if (stage < 0 || stage >= kMaxTextureStages || i < 0 || i >= kSamplerStateCount) return 0;
    return m_state.ss[stage][i];
}

Result Device::SetTextureStageState(int stage, TextureStageState state, uint32_t value)
{
    const int i = int(state);
    if (stage < 0 || stage >= kMaxTextureStages || i < 0 || i >= kTextureStageStateCount) return kInvalidCall;
    if (m_recording) {
        m_recording->m_values.tss[stage][i] = value;
        m_recording->m_mask.tss[stage].set(size_t(i));
        return kOk;
    }
    // No dirty bit is needed: stage states feed the choice of fixed-function program and its
    // uniforms, which are read afresh at each draw.
    m_state.tss[stage][i] = value;
    return kOk;
}

uint32_t Device::GetTextureStageState(int stage, TextureStageState state) const
{
    const int i = int(state);
    if (stage < 0 || stage >= kMaxTextureStages || i < 0 || i >= kTextureStageStateCount) return 0;
    return m_state.tss[stage][i];
}

// Textures of another device are refused, since their GL names belong to another context. The
// stage keeps the texture's id, not the pointer, so the caller may destroy the texture without
// clearing the stage first.
Result Device::SetTexture(int stage, Texture* texture)
{
    if (stage < 0 || stage >= kMaxTextureStages) return kInvalidCall;
    if (texture && texture->GetDevice() != this) return kInvalidCall;
    const uint64_t id = texture ? texture->Id() : 0;
    if (m_recording) {
        m_recording->m_values.texture[stage] = id;
        m_recording->m_mask.texture.set(size_t(stage));
        return kOk;
    }
    m_state.texture[stage] = id;
    return kOk;
}

// Gives null both for an empty stage and for one whose texture has since been destroyed.
Texture* Device::GetTexture(int stage) const
{
    if (stage < 0 || stage >= kMaxTextureStages) return nullptr;
    return LookupTexture(m_state.texture[stage]);
}

// Matrices go to the shaders at each draw, so storing the value is enough.
Result Device::SetTransform(TransformType type, const Matrix4& matrix)
{
    const int i = int(type);
    if (i < 0 || i >= int(TransformType::Count)) return kInvalidCall;
    if (m_recording) {
        m_recording->m_values.transform[i] = matrix;
        m_recording->m_mask.transform.set(size_t(i));
        return kOk;
    }
    m_state.transform[i] = matrix;
    return kOk;
}

// The result is a reference and has to refer to something, so a type out of range gives the first
// matrix in the array.
const Matrix4& Device::GetTransform(TransformType type) const
{
    const int i = int(type);
    return m_state.transform[(i < 0 || i >= int(TransformType::Count)) ? 0 : i];
}

Result Device::SetViewport(const Viewport& viewport)
{
    // The viewport must be non-empty and lie within the back buffer; touching the edge is allowed.
    // With a width of 800, x 600 and width 200 pass and x 601 does not. The test comes before the
    // recording branch, so recorded viewports obey it as well.
    if (viewport.width == 0 || viewport.height == 0 || viewport.x + viewport.width > uint32_t(m_params.width) ||
        viewport.y + viewport.height > uint32_t(m_params.height))
        return kInvalidCall;
    if (m_recording) {
        m_recording->m_values.viewport = viewport;
        m_recording->m_mask.viewport = true;
        return kOk;
    }
    m_state.viewport = viewport;
    m_dirty |= kDirtyViewport;
    return kOk;
}

// The rectangle is taken as it is, even inverted or outside the back buffer. Clear skips an empty
// region, and ApplyDirtyState limits negative sizes to zero.
Result Device::SetScissorRect(const Rect& rect)
{
    if (m_recording) {
        m_recording->m_values.scissor = rect;
        m_recording->m_mask.scissor = true;
        return kOk;
    }
    m_state.scissor = rect;
    m_dirty |= kDirtyScissor;
    return kOk;
}

// The vertex format decides how SetupVertexArrays reads the vertices and how the draw calls work
// out their bounds, so it has to describe the stream in use at the time of the draw.
Result Device::SetFVF(uint32_t fvf)
{
    if (m_recording) {
        m_recording->m_values.fvf = fvf;
        m_recording->m_mask.fvf = true;
        return kOk;
    }
    m_state.fvf = fvf;
    return kOk;
}

// Any of the kMaxLights slots can be filled, but a light takes part in a draw only once
// LightEnable has switched it on, and then only among the first four enabled ones.
Result Device::SetLight(int index, const Light& light)
{
    if (index < 0 || index >= kMaxLights) return kInvalidCall;
    if (m_recording) {
        m_recording->m_values.lights[index] = light;
        m_recording->m_mask.light.set(size_t(index));
        return kOk;
    }
    m_state.lights[index] = light;
    return kOk;
}

Result Device::GetLight(int index, Light& light) const
{
    if (index < 0 || index >= kMaxLights) return kInvalidCall;
    light = m_state.lights[index];
    return kOk;
}

Result Device::LightEnable(int index, bool enable)
{
    if (index < 0 || index >= kMaxLights) return kInvalidCall;
    if (m_recording) {
        m_recording->m_values.lightEnabled[index] = enable;
        m_recording->m_mask.lightEnabled.set(size_t(index));
        return kOk;
    }
    m_state.lightEnabled[index] = enable;
    return kOk;
}

bool Device::IsLightEnabled(int index) const
{
    return index >= 0 && index < kMaxLights && m_state.lightEnabled[index];
}

Result Device::SetMaterial(const Material& material)
{
    if (m_recording) {
        m_recording->m_values.material = material;
        m_recording->m_mask.material = true;
        return kOk;
    }
    m_state.material = material;
    return kOk;
}

// Streams are not part of state blocks: the call takes effect at once even while one is being
// recorded. A null buffer unbinds the stream. With a stride of 0 the draw calls use the stride of
// the vertex format.
Result Device::SetStreamSource(Buffer* buffer, uint32_t offset, uint32_t stride)
{
    if (buffer && (buffer->GetDevice() != this || buffer->GetKind() != Buffer::Kind::Vertex)) return kInvalidCall;
    m_stream = buffer;
    m_streamOffset = offset;
    m_streamStride = stride;
    return kOk;
}

// Like the stream, this acts at once during recording, and the device holds the buffer without
// owning it.
Result Device::SetIndices(Buffer* buffer)
{
    if (buffer && (buffer->GetDevice() != this || buffer->GetKind() != Buffer::Kind::Index)) return kInvalidCall;
    m_indices = buffer;
    return kOk;
}

// ---------------------------------------------------------------------------------------------
// State blocks

std::unique_ptr<StateBlock> Device::CreateStateBlock()
{
    StateMask all;
    all.SetAll();
    return std::make_unique<StateBlock>(this, m_state, all);
}

// From here until EndStateBlock the recordable setters write into the new block. Its mask starts
// empty, so it ends up covering just what was set in between. Recordings do not nest.
Result Device::BeginStateBlock()
{
    if (m_recording) return kInvalidCall;
    m_recording = std::make_unique<StateBlock>(this, m_state, StateMask{});
    return kOk;
}

// The move leaves m_recording null, which sends the setters back to the device. Without a
// recording in progress the result is null.
std::unique_ptr<StateBlock> Device::EndStateBlock()
{
    return std::move(m_recording);
}

// ---------------------------------------------------------------------------------------------
// Resources

std::unique_ptr<Buffer> Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool)
{
    if (length == 0) return nullptr;
    MakeCurrent();
    auto b = std::make_unique<Buffer>(this, Buffer::Kind::Vertex, length, usage, fvf, IndexFormat::Index16, pool);
    // A buffer without a GL name could not be drawn from, so it is destroyed and the caller gets
    // null.
    return b->GlName() ? std::move(b) : nullptr;
}

// The format is checked here because the enum can carry a cast number, and the index size of every
// later draw follows from it.
std::unique_ptr<Buffer> Device::CreateIndexBuffer(uint32_t length, uint32_t usage, IndexFormat format, Pool pool)
{
    if (length == 0 || (format != IndexFormat::Index16 && format != IndexFormat::Index32)) return nullptr;
    MakeCurrent();
    auto b = std::make_unique<Buffer>(this, Buffer::Kind::Index, length, usage, 0, format, pool);
    return b->GlName() ? std::move(b) : nullptr;
}

// Null for a size out of range, a format for which BytesPerPixel has no size, or a texture that
// turns out invalid once built.
std::unique_ptr<Texture> Device::CreateTexture(int width, int height, int levels, uint32_t usage, PixelFormat format,
                                               Pool pool)
{
    if (width <= 0 || height <= 0 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight ||
        BytesPerPixel(format) == 0)
        return nullptr;
    MakeCurrent();
    auto t = std::make_unique<Texture>(this, width, height, levels, format, usage, pool);
    return t->IsValid() ? std::move(t) : nullptr;
}

std::unique_ptr<Texture> Device::CreateTextureFromImage(const Image& image, int levels)
{
    if (image.Width() <= 0 || image.Height() <= 0) return nullptr;
    // Volumes are held to the 3D limit in all three directions, and other images to the 2D limit
    // in width and height.
    if (image.type == TextureType::Volume ? image.Depth() > m_caps.maxVolumeExtent ||
                                                image.Width() > m_caps.maxVolumeExtent ||
                                                image.Height() > m_caps.maxVolumeExtent
                                          : image.Width() > m_caps.maxTextureWidth ||
                                                image.Height() > m_caps.maxTextureHeight)
        return nullptr;
    MakeCurrent();
    auto t = std::make_unique<Texture>(this, image, levels);
    return t->IsValid() ? std::move(t) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Device::ApplyDirtyState()
{
    const uint32_t* rs = m_state.rs;
    auto r = [rs](RenderState s) { return rs[int(s)]; };
    if (m_dirty & kDirtyDepth) {
        if (r(RenderState::ZEnable)) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GlCompare(r(RenderState::ZFunc)));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // With the depth test off GL writes no depth, whatever this mask says.
        glDepthMask(r(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    }
    if (m_dirty & kDirtyBlend) {
        if (r(RenderState::AlphaBlendEnable)) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        glBlendFunc(GlBlendFactor(r(RenderState::SrcBlend)), GlBlendFactor(r(RenderState::DestBlend)));
        glBlendEquation(GlBlendOp(r(RenderState::BlendOp)));
        const ColorValue f = ColorFromArgb(r(RenderState::BlendFactor));
        glBlendColor(f.r, f.g, f.b, f.a);
    }
    if (m_dirty & kDirtyStencil) {
        if (r(RenderState::StencilEnable)) glEnable(GL_STENCIL_TEST);
        else glDisable(GL_STENCIL_TEST);
        // The reference and the read mask are shared by both faces; the functions and operations
        // may differ.
        const GLint ref = GLint(r(RenderState::StencilRef) & 0xFF);
        const GLuint mask = r(RenderState::StencilMask);
        // Clockwise triangles are the front faces (see Init).
        glStencilFuncSeparate(GL_FRONT, GlCompare(r(RenderState::StencilFunc)), ref, mask);
        glStencilOpSeparate(GL_FRONT, GlStencilOp(r(RenderState::StencilFail)), GlStencilOp(r(RenderState::StencilZFail)),
                            GlStencilOp(r(RenderState::StencilPass)));
        // GL keeps separate stencil settings for back faces. In one-sided mode they are given the
        // front settings, or values from an earlier two-sided draw would stay in force.
        if (r(RenderState::TwoSidedStencilMode)) {
            glStencilFuncSeparate(GL_BACK, GlCompare(r(RenderState::CcwStencilFunc)), ref, mask);
            glStencilOpSeparate(GL_BACK, GlStencilOp(r(RenderState::CcwStencilFail)),
                                GlStencilOp(r(RenderState::CcwStencilZFail)), GlStencilOp(r(RenderState::CcwStencilPass)));
        } else {
            glStencilFuncSeparate(GL_BACK, GlCompare(r(RenderState::StencilFunc)), ref, mask);
            glStencilOpSeparate(GL_BACK, GlStencilOp(r(RenderState::StencilFail)), GlStencilOp(r(RenderState::StencilZFail)),
                                GlStencilOp(r(RenderState::StencilPass)));
        }
        glStencilMask(r(RenderState::StencilWriteMask));
    }
    if (m_dirty & kDirtyRaster) {
        // The cull mode names the winding to throw away. Clockwise triangles are GL's front faces
        // here, so kCullClockwise culls GL_FRONT.
        switch (r(RenderState::CullMode)) {
        case kCullClockwise:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case kCullCounterClockwise:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default: glDisable(GL_CULL_FACE); break;
        }
        const uint32_t fill = r(RenderState::FillMode);
        glPolygonMode(GL_FRONT_AND_BACK, fill == kFillPoint ? GL_POINT : fill == kFillWireframe ? GL_LINE : GL_FILL);
        // Bits 1, 2 and 4 let red, green and blue through: a value of 5 writes red and blue. Alpha
        // stays masked, which keeps the back buffer at the opaque alpha Clear gives it.
        const uint32_t cw = r(RenderState::ColorWriteEnable);
        glColorMask((cw & 1) ? GL_TRUE : GL_FALSE, (cw & 2) ? GL_TRUE : GL_FALSE, (cw & 4) ? GL_TRUE : GL_FALSE,
                    GL_FALSE);
        // Render states are 32-bit integers, and those with fractions hold the bits of a float. A
        // depth bias of 0.0001 becomes an offset of about 1678 steps below.
        const float bias = BitsFloat(r(RenderState::DepthBias));
        const float slope = BitsFloat(r(RenderState::SlopeScaleDepthBias));
        if (bias != 0.0f || slope != 0.0f) {
            // GL has one switch for each polygon mode. All three are set so that the bias still
            // holds when FillMode draws lines or points.
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            glEnable(GL_POLYGON_OFFSET_POINT);
            // The game's bias is a fraction of the depth range; GL counts steps of a 24-bit buffer.
            glPolygonOffset(slope, bias * 16777215.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
            glDisable(GL_POLYGON_OFFSET_POINT);
        }
    }
    if (m_dirty & kDirtyViewport) {
        const Viewport& vp = m_state.viewport;
        // The row flip again: in a back buffer 600 high, a viewport at y 0 with height 200 starts
        // at GL row 400.
        glViewport(GLint(vp.x), GLint(m_params.height - int(vp.y + vp.height)), GLsizei(vp.width), GLsizei(vp.height));
        glDepthRange(vp.minZ, vp.maxZ);
    }
    if (m_dirty & kDirtyScissor) {
        if (r(RenderState::ScissorTestEnable)) {
            const Rect& s = m_state.scissor;
            glEnable(GL_SCISSOR_TEST);
            // GL refuses negative sizes, so an inverted rectangle becomes an empty one and nothing
            // is drawn through it.
            glScissor(s.left, m_params.height - s.bottom, std::max(0, s.right - s.left), std::max(0, s.bottom - s.top));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    m_dirty = 0;
}

// Translates one stage's sampler states into a GL sampler object.
void Device::ConfigureSampler(unsigned sampler, const uint32_t* ss) const
{
    const uint32_t minF = ss[int(SamplerState::MinFilter)];
    const uint32_t magF = ss[int(SamplerState::MagFilter)];
    const uint32_t mipF = ss[int(SamplerState::MipFilter)];
    const bool minLinear = minF == kFilterLinear || minF == kFilterAnisotropic;
    GLint minGl;
    // GL joins the filter within a level and the filter between levels in one value. A mip filter
    // that is neither point nor linear selects a filter without mipmaps, so level 0 alone is read.
    if (mipF == kFilterPoint) minGl = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mipF == kFilterLinear) minGl = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    else minGl = minLinear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minGl);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        (magF == kFilterLinear || magF == kFilterAnisotropic) ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GlAddress(ss[int(SamplerState::AddressU)]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GlAddress(ss[int(SamplerState::AddressV)]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GlAddress(ss[int(SamplerState::AddressW)]));
    const ColorValue border = ColorFromArgb(ss[int(SamplerState::BorderColor)]);
    const GLfloat borderRgba[4] = {border.r, border.g, border.b, border.a};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, borderRgba);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsFloat(ss[int(SamplerState::MipLodBias)]));
    // MaxMipLevel names the most detailed level that may be used, hence a minimum in GL's terms: a
    // value of 2 keeps levels 0 and 1 from being read.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[int(SamplerState::MaxMipLevel)]));
    if (m_anisotropy) {
        // GL rejects an anisotropy below 1, so a stored 0 is raised. When neither filter asks for
        // it, 1 turns it off, including any value set earlier.
        const float aniso = (minF == kFilterAnisotropic || magF == kFilterAnisotropic)
                                ? float(std::max<uint32_t>(1, ss[int(SamplerState::MaxAnisotropy)]))
                                : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
    }
}

// Rewrites just the sampler objects whose stage changed. They stay attached to texture units by
// name, so changed parameters reach the next draw without a new binding.
void Device::ApplySamplers()
{
    if (!m_dirtySamplers) return;
    for (int s = 0; s < kMaxTextureStages; ++s)
        if (m_dirtySamplers & (1u << s)) ConfigureSampler(m_samplers[s], m_state.ss[s]);
    m_dirtySamplers = 0;
}

// For programs that read a plain 2D texture. A stage that is empty or holds a cube map or volume
// gets the white 2D texture, since those cannot be bound to the 2D target.
void Device::BindStageSampler(int unit, int stage)
{
    Texture* t = LookupTexture(m_state.texture[stage]);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    if (t && t->GlName() && t->Type() == TextureType::Texture2D) glBindTexture(GL_TEXTURE_2D, t->GlName());
    else glBindTexture(GL_TEXTURE_2D, m_white2D);
    glBindSampler(GLuint(unit), m_samplers[stage]);
}

// Binds three units per fixed-function stage, one for each kind of texture: stage 0 takes units 0
// to 2, stage 1 takes 3 to 5. GL does not allow samplers of different kinds to share a unit in one
// program. The kinds a stage does not use get white textures. BindFixedProgram numbers its
// samplers to match.
void Device::BindFixedTextures()
{
    for (int s = 0; s < shader::kFixedStages; ++s) {
        Texture* t = LookupTexture(m_state.texture[s]);
        const bool live = t && t->GlName();
        const GLenum targets[3] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D};
        for (int k = 0; k < 3; ++k) {
            const int unit = s * 3 + k;
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            if (live && t->GlTarget() == targets[k]) glBindTexture(targets[k], t->GlName());
            else glBindTexture(targets[k], WhiteTexture(targets[k]));
            glBindSampler(GLuint(unit), m_samplers[s]);
        }
    }
}

// Sends the uniforms that the fixed-function programs and the passes' own programs have in common.
// glUniform writes to the program in use, so the caller must have made program current.
void Device::UploadCommon(const Program& program, bool)
{
    const CommonUniforms& c = program.Common();
    const uint32_t* rs = m_state.rs;
    auto r = [rs](RenderState s) { return rs[int(s)]; };
    const Viewport& vp = m_state.viewport;
    if (c.viewport >= 0) glUniform4f(c.viewport, float(vp.x), float(vp.y), float(vp.width), float(vp.height));
    // With row vectors, _34 is what carries z into w. A perspective projection has it non-zero and
    // w then follows depth; an orthographic one has 0 there and w tells nothing about distance.
    if (c.fogUseW >= 0) glUniform1i(c.fogUseW, m_state.transform[int(TransformType::Projection)]._34 != 0.0f);
    if (c.alphaTest >= 0) glUniform1i(c.alphaTest, r(RenderState::AlphaTestEnable) != 0);
    if (c.alphaFunc >= 0) glUniform1i(c.alphaFunc, GLint(r(RenderState::AlphaFunc)));
    if (c.alphaRef >= 0) glUniform1f(c.alphaRef, float(r(RenderState::AlphaRef) & 0xFF));
    const uint32_t table = r(RenderState::FogTableMode), vertex = r(RenderState::FogVertexMode);
    // Table fog wins over vertex fog when both are set. FogModeInUse repeats this rule for
    // choosing a program, and the two must agree, or a specialised program would differ from the
    // general one.
    const uint32_t mode = table != kFogNone ? table : vertex;
    const bool fog = r(RenderState::FogEnable) && mode != kFogNone && mode <= kFogLinear;
    if (c.fog >= 0) glUniform1i(c.fog, fog);
    if (c.fogMode >= 0) glUniform1i(c.fogMode, GLint(mode));
    if (c.fogColor >= 0) {
        const ColorValue fc = ColorFromArgb(r(RenderState::FogColor));
        glUniform3f(c.fogColor, fc.r, fc.g, fc.b);
    }
    if (c.fogParams >= 0)
        glUniform3f(c.fogParams, BitsFloat(r(RenderState::FogStart)), BitsFloat(r(RenderState::FogEnd)),
                    BitsFloat(r(RenderState::FogDensity)));
    if (c.pointSize >= 0) glUniform1f(c.pointSize, BitsFloat(r(RenderState::PointSize)));
    SetMatrixUniform(c.world, m_state.transform[int(TransformType::World)]);
    SetMatrixUniform(c.view, m_state.transform[int(TransformType::View)]);
    SetMatrixUniform(c.projection, m_state.transform[int(TransformType::Projection)]);
}

// Fills the uniforms of a fixed-function program for the next draw. The whole set is sent each
// time, because several programs take turns and each keeps its own values. The program must be in
// use.
void Device::UploadFixedFunction(const Program& program, const FixedUniforms& u, uint32_t fvf, bool points)
{
    // What the vertex format lacks is shown by a negative offset, and the shader is told which
    // inputs are really there.
    const VertexLayout layout = LayoutOf(fvf);
    const uint32_t* rs = m_state.rs;
    auto r = [rs](RenderState s) { return rs[int(s)]; };
    UploadCommon(program, points);
    SetMatrixUniform(u.world, m_state.transform[int(TransformType::World)]);
    SetMatrixUniform(u.view, m_state.transform[int(TransformType::View)]);
    SetMatrixUniform(u.proj, m_state.transform[int(TransformType::Projection)]);
    glUniform1i(u.rhw, layout.rhw);
    glUniform1i(u.lighting, r(RenderState::Lighting) != 0);
    glUniform1i(u.hasNormal, layout.normal >= 0);
    glUniform1i(u.hasDiffuse, layout.diffuse >= 0);
    glUniform1i(u.hasSpecular, layout.specular >= 0);
    glUniform1i(u.hasPointSize, layout.pointSize >= 0);
    glUniform1i(u.colorVertex, r(RenderState::ColorVertex) != 0);
    glUniform1i(u.rangeFog, r(RenderState::RangeFogEnable) != 0);
    SetColorUniform(u.ambient, ColorFromArgb(r(RenderState::Ambient)));
    const Material& m = m_state.material;
    SetColorUniform(u.matDiffuse, m.diffuse);
    SetColorUniform(u.matAmbient, m.ambient);
    SetColorUniform(u.matSpecular, m.specular);
    SetColorUniform(u.matEmissive, m.emissive);
    glUniform4i(u.matSource, GLint(r(RenderState::DiffuseMaterialSource)), GLint(r(RenderState::AmbientMaterialSource)),
                GLint(r(RenderState::SpecularMaterialSource)), GLint(r(RenderState::EmissiveMaterialSource)));
    GLfloat pos[16] = {}, dir[16] = {}, dif[16] = {}, amb[16] = {}, att[16] = {};
    int count = 0;
    // Enabled lights are packed without gaps: with lights 0, 2 and 5 on, they land in slots 0, 1
    // and 2 and the count is 3. Enabled lights after the fourth are left out, as the arrays hold
    // four entries of four floats.
    for (int i = 0; i < kMaxLights && count < 4; ++i) {
        if (!m_state.lightEnabled[i]) continue;
        const Light& l = m_state.lights[i];
        GLfloat* p = pos + count * 4;
        // The fourth component, spare in a position, carries the light's type; in the attenuation
        // vector below it carries the range.
        p[0] = l.position.x, p[1] = l.position.y, p[2] = l.position.z, p[3] = float(l.type);
        GLfloat* d = dir + count * 4;
        d[0] = l.direction.x, d[1] = l.direction.y, d[2] = l.direction.z;
        GLfloat* c = dif + count * 4;
        c[0] = l.diffuse.r, c[1] = l.diffuse.g, c[2] = l.diffuse.b, c[3] = l.diffuse.a;
        GLfloat* a = amb + count * 4;
        a[0] = l.ambient.r, a[1] = l.ambient.g, a[2] = l.ambient.b, a[3] = l.ambient.a;
        GLfloat* t = att + count * 4;
        t[0] = l.attenuation0, t[1] = l.attenuation1, t[2] = l.attenuation2, t[3] = l.range;
        ++count;
    }
    glUniform1i(u.lightCount, count);
    if (count) {
        glUniform4fv(u.lightPos, count, pos);
        glUniform4fv(u.lightDir, count, dir);
        glUniform4fv(u.lightDiffuse, count, dif);
        glUniform4fv(u.lightAmbient, count, amb);
        glUniform4fv(u.lightAtten, count, att);
    }
    const uint32_t(*tss)[kTextureStageStateCount] = m_state.tss;
    auto t = [tss](int s, TextureStageState k) { return GLint(tss[s][int(k)]); };
    // The low three bits, a number from 0 to 7, are passed on; higher bits of the state are
    // dropped.
    glUniform2i(u.texCoordIndex, t(0, TextureStageState::TexCoordIndex) & 7, t(1, TextureStageState::TexCoordIndex) & 7);
    glUniform1i(u.pointScale, r(RenderState::PointScaleEnable) != 0);
    glUniform3f(u.pointScaleABC, BitsFloat(r(RenderState::PointScaleA)), BitsFloat(r(RenderState::PointScaleB)),
                BitsFloat(r(RenderState::PointScaleC)));
    // The upper size limit is lowered to what the driver can draw.
    glUniform2f(u.pointSizeRange, BitsFloat(r(RenderState::PointSizeMin)),
                std::min(BitsFloat(r(RenderState::PointSizeMax)), m_caps.maxPointSize));
    GLint types[2];
    for (int s = 0; s < 2; ++s) {
        Texture* tex = LookupTexture(m_state.texture[s]);
        // -1 tells the shader that the stage has no live texture. SelectFixedVariant derives the
        // same value for its key.
        types[s] = (tex && tex->GlName()) ? GLint(tex->Type()) : -1;
    }
    glUniform2i(u.texType, types[0], types[1]);
    glUniform2i(u.colorOp, t(0, TextureStageState::ColorOp), t(1, TextureStageState::ColorOp));
    glUniform2i(u.colorArg1, t(0, TextureStageState::ColorArg1), t(1, TextureStageState::ColorArg1));
    glUniform2i(u.colorArg2, t(0, TextureStageState::ColorArg2), t(1, TextureStageState::ColorArg2));
    glUniform2i(u.alphaOp, t(0, TextureStageState::AlphaOp), t(1, TextureStageState::AlphaOp));
    glUniform2i(u.alphaArg1, t(0, TextureStageState::AlphaArg1), t(1, TextureStageState::AlphaArg1));
    glUniform2i(u.alphaArg2, t(0, TextureStageState::AlphaArg2), t(1, TextureStageState::AlphaArg2));
    SetColorUniform(u.tfactor, ColorFromArgb(r(RenderState::TextureFactor)));
    glUniform1i(u.flat, r(RenderState::ShadeMode) == kShadeFlat);
    glUniform1i(u.pointSprite, r(RenderState::PointSpriteEnable) != 0);
    glUniform1i(u.isPoints, points);
    glUniform1i(u.specularEnable, r(RenderState::SpecularEnable) != 0);
}

// Describes the vertices of the next draw to GL from the vertex format in m_state. base is a byte
// offset into buffer in pointer form, not an address in memory.
void Device::SetupVertexArrays(unsigned buffer, const uint8_t* base, uint32_t stride)
{
    const VertexLayout l = LayoutOf(m_state.fvf);
    glBindVertexArray(m_vao);
    // glVertexAttribPointer remembers the buffer bound at this moment, so the binding has to come
    // before the attributes.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Connects one attribute, or switches it off when the format lacks it, and returns which it
    // was. A switched-off attribute reads a constant, and the callers below set a fitting one each
    // time because it stays at its last value otherwise.
    auto attrib = [&](int location, int offset, GLint size, GLenum type, GLboolean normalized) {
        if (offset < 0) {
            glDisableVertexAttribArray(GLuint(location));
            return false;
        }
        glEnableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), size, type, normalized, GLsizei(stride),
                              reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(offset)));
        return true;
    };
    attrib(shader::kAttrPosition, l.position, l.positionComponents, GL_FLOAT, GL_FALSE);
    if (!attrib(shader::kAttrNormal, l.normal, 3, GL_FLOAT, GL_FALSE)) glVertexAttrib4f(shader::kAttrNormal, 0, 0, 0, 0);
    // Colours are 32-bit ARGB values, whose bytes lie in memory as blue, green, red, alpha.
    // GL_BGRA puts them in order, and normalising maps 255 to 1. Vertices without a colour count
    // as white.
    if (!attrib(shader::kAttrDiffuse, l.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE))
        glVertexAttrib4f(shader::kAttrDiffuse, 1, 1, 1, 1);
    if (!attrib(shader::kAttrSpecular, l.specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE))
        glVertexAttrib4f(shader::kAttrSpecular, 0, 0, 0, 0);
    // Vertices without a size of their own take the one from the render state.
    if (!attrib(shader::kAttrPointSize, l.pointSize, 1, GL_FLOAT, GL_FALSE))
        glVertexAttrib1f(shader::kAttrPointSize, BitsFloat(m_state.rs[int(RenderState::PointSize)]));
    // Sets past those in the format get an offset of -1 and read the constant (0, 0, 0, 1).
    for (int i = 0; i < shader::kAttrTexCoordSets; ++i) {
        const int offset = i < l.texCoordSets ? l.texCoord[i] : -1;
        if (!attrib(shader::kAttrTexCoord0 + i, offset, l.texCoordComponents[i], GL_FLOAT, GL_FALSE))
            glVertexAttrib4f(GLuint(shader::kAttrTexCoord0 + i), 0, 0, 0, 1);
    }
}

// The alpha test and fog as the shaders apply them (see UploadCommon).
uint32_t Device::AlphaTestFunc() const
{
    const uint32_t* rs = m_state.rs;
    // 0 stands for a test that is switched off. The result goes into the key of a fixed-function
    // variant and into the choice of a pass's program.
    if (!rs[int(RenderState::AlphaTestEnable)]) return 0;
    // A compare function out of range passes everything, as the general programs do.
    const uint32_t func = rs[int(RenderState::AlphaFunc)];
    return func >= kCmpNever && func < kCmpAlways ? func : kCmpAlways;
}

// Gives 0 when there is no fog to draw: fog disabled, no mode set, or a mode beyond kFogLinear.
// With no table mode and linear vertex fog, the result is kFogLinear.
uint32_t Device::FogModeInUse() const
{
    const uint32_t* rs = m_state.rs;
    const uint32_t table = rs[int(RenderState::FogTableMode)], vertex = rs[int(RenderState::FogVertexMode)];
    const uint32_t mode = table != kFogNone ? table : vertex;
    return rs[int(RenderState::FogEnable)] && mode != kFogNone && mode <= kFogLinear ? mode : 0;
}

// Looks up the locations for a freshly linked fixed-function program and ties its samplers to
// texture units for good.
std::unique_ptr<Device::FixedUniforms> Device::BindFixedProgram(unsigned p)
{
    auto u = [p](const char* name) { return glGetUniformLocation(p, name); };
    auto uniforms = std::make_unique<Device::FixedUniforms>(Device::FixedUniforms{
        u("uWorld"), u("uView"), u("uProj"), u("uRhw"), u("uLighting"), u("uHasNormal"), u("uHasDiffuse"),
        u("uHasSpecular"), u("uHasPointSize"), u("uColorVertex"), u("uRangeFog"), u("uAmbient"), u("uMatDiffuse"),
        u("uMatAmbient"), u("uMatSpecular"), u("uMatEmissive"), u("uMatSource"), u("uLightCount"),
        u("uLightPos"), u("uLightDir"), u("uLightDiffuse"), u("uLightAmbient"), u("uLightAtten"),
        u("uTexCoordIndex"), u("uPointScale"), u("uPointScaleABC"), u("uPointSizeRange"), u("uTexType"),
        u("uColorOp"), u("uColorArg1"), u("uColorArg2"), u("uAlphaOp"), u("uAlphaArg1"), u("uAlphaArg2"),
        u("uTFactor"), u("uFlat"), u("uPointSprite"), u("uIsPoints"), u("uSpecularEnable")});
    // glUniform writes to the program in use, so p is made current for the sampler settings and
    // released afterwards.
    glUseProgram(p);
    // The order gives the unit: three kinds for stage 0, then three for stage 1, which is the s *
    // 3 + k of BindFixedTextures. uTexCube1, for example, is unit 4.
    const char* samplerNames[6] = {"uTex2D0", "uTexCube0", "uTex3D0", "uTex2D1", "uTexCube1", "uTex3D1"};
    for (int i = 0; i < 6; ++i) {
        const int loc = u(samplerNames[i]);
        if (loc >= 0) glUniform1i(loc, i);
    }
    glUseProgram(0);
    return uniforms;
}

// Finds or builds the fixed-function program made for the present stage states, fog and alpha
// test. Null means that Draw should use the general program, so a failure here costs no drawing.
Device::FixedVariant* Device::SelectFixedVariant(bool points)
{
    // The same values UploadFixedFunction gives the general program's uniforms.
    shader::FixedStages k;
    const uint32_t* rs = m_state.rs;
    auto t = [this](int s, TextureStageState state) { return GLint(m_state.tss[s][int(state)]); };
    for (int s = 0; s < 2; ++s) {
        Texture* tex = LookupTexture(m_state.texture[s]);
        k.texType[s] = (tex && tex->GlName()) ? GLint(tex->Type()) : -1;
        k.colorOp[s] = t(s, TextureStageState::ColorOp);
        k.colorArg1[s] = t(s, TextureStageState::ColorArg1);
        k.colorArg2[s] = t(s, TextureStageState::ColorArg2);
        k.alphaOp[s] = t(s, TextureStageState::AlphaOp);
        k.alphaArg1[s] = t(s, TextureStageState::AlphaArg1);
        k.alphaArg2[s] = t(s, TextureStageState::AlphaArg2);
    }
    // Every state the variant's shader source depends on must be in the key; otherwise two
    // different states would share one program.
    k.flat = rs[int(RenderState::ShadeMode)] == kShadeFlat;
    k.pointSprite = rs[int(RenderState::PointSpriteEnable)] != 0;
    k.isPoints = points;
    k.specularEnable = rs[int(RenderState::SpecularEnable)] != 0;
    k.alphaFunc = AlphaTestFunc();
    k.fogMode = FogModeInUse();
    auto it = m_fixedVariants.find(k);
    if (it != m_fixedVariants.end()) return it->second.get();
    // A game uses a handful of these; past a bound the general program serves the rest.
    constexpr size_t kMaxFixedVariants = 256;
    // Combinations already built are still found above; only new ones are turned away.
    if (m_fixedVariants.size() >= kMaxFixedVariants) return nullptr;
    std::unique_ptr<FixedVariant> variant;
    std::string log;
    bool compiled = false;
    if (auto program = Program::Build(shader::FixedFunctionVertex(), shader::FixedFunctionFragmentVariant(k), log,
                                      compiled)) {
        variant = std::make_unique<FixedVariant>();
        variant->uniforms = BindFixedProgram(program->Name());
        variant->program = std::move(program);
    }
    // A failed build is stored as null. The next draw with the same states then finds the entry
    // and goes straight to the general program without compiling again.
    return m_fixedVariants.emplace(k, std::move(variant)).first->second.get();
}

// The common end of the four draw calls, which have checked their arguments by now. The order
// matters: the context first, then state and samplers, the program before its uniforms, and the
// vertex array before the index buffer.
Result Device::Draw(PrimitiveType type, uint32_t primitiveCount, const uint8_t* vertexBase, unsigned vertexBuffer,
                    uint32_t stride, uint32_t firstVertex, const void* indexOffset, unsigned indexBuffer,
                    IndexFormat indexFormat, int32_t baseVertex, bool indexed)
{
    const uint32_t count = VerticesForPrimitives(type, primitiveCount);
    MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    ApplyDirtyState();
    ApplySamplers();
    const bool points = type == PrimitiveType::PointList;
    Program* program = m_pass ? m_pass->GetProgram() : nullptr;
    if (program && program->Name()) {
        // The pass may have a program made for this alpha test and fog mode. If not, its general
        // one stays in use.
        if (Program* special = m_pass->SelectProgram(AlphaTestFunc(), FogModeInUse()); special && special->Name())
            program = special;
        glUseProgram(program->Name());
        UploadCommon(*program, points);
        // A pass's program that has a texture0 uniform reads stage 0 through unit 0. The unit is
        // set at each draw, since it belongs to whichever program was chosen.
        if (program->Common().texture0 >= 0) {
            glUniform1i(program->Common().texture0, 0);
            BindStageSampler(0, 0);
        }
        m_pass->Commit();
    } else {
        FixedVariant* variant = SelectFixedVariant(points);
        const Program& fixed = variant ? *variant->program : *m_fixed;
        glUseProgram(fixed.Name());
        // A variant has its own locations, so program and uniforms must come from the same place.
        UploadFixedFunction(fixed, variant ? *variant->uniforms : *m_fixedUniforms, m_state.fvf, points);
        BindFixedTextures();
    }
    SetupVertexArrays(vertexBuffer, vertexBase, stride);
    const GLenum mode = GlPrimitive(type);
    if (indexed) {
        // The index buffer binding is kept in the vertex array object, so it has to follow
        // SetupVertexArrays, which binds that object.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        const GLenum it = indexFormat == IndexFormat::Index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        if (baseVertex) glDrawElementsBaseVertex(mode, GLsizei(count), it, indexOffset, baseVertex);
        else glDrawElements(mode, GLsizei(count), it, indexOffset);
    } else {
        glDrawArrays(mode, GLint(firstVertex), GLsizei(count));
    }
    // Unbinding keeps later index buffer bindings elsewhere from changing this vertex array.
    glBindVertexArray(0);
    // The counters rise for draws that reached GL; refused and empty ones do not count.
    ++m_drawCount;
    m_primitiveCount += primitiveCount;
    return kOk;
}

// Draws from the bound stream. A missing or locked buffer, a format without a size, or vertices
// past the end of the buffer make it fail; zero primitives succeed with nothing drawn.
Result Device::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (!ValidPrimitive(type) || !m_stream || !m_stream->GlName() || m_stream->IsLocked()) return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    const uint32_t stride = m_streamStride ? m_streamStride : FvfStride(m_state.fvf);
    if (!stride || !LayoutOf(m_state.fvf).stride) return kInvalidCall;
    // The last vertex needs its own bytes but not a whole stride. Two listed triangles from vertex
    // 10 with stride 32 and 24-byte vertices end at (10 + 6 - 1) * 32 + 24 = 504. The sum is made
    // in 64 bits so that large arguments cannot wrap round and pass.
    const uint64_t end = uint64_t(m_streamOffset) + (uint64_t(startVertex) + VerticesForPrimitives(type, primitiveCount) - 1) * stride +
                         LayoutOf(m_state.fvf).stride;
    if (end > m_stream->Size()) return kInvalidCall;
    return Draw(type, primitiveCount, OffsetPointer(m_streamOffset), m_stream->GlName(), stride, startVertex, nullptr,
                0, IndexFormat::Index16, 0, false);
}

// Draws through the bound index buffer. The two unnamed arguments, the caller's word on which
// vertices are used, are left aside; the limits come from the indices themselves.
Result Device::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                                    uint32_t primitiveCount)
{
    if (!ValidPrimitive(type) || !m_stream || !m_stream->GlName() || !m_indices || !m_indices->GlName() ||
        m_stream->IsLocked() || m_indices->IsLocked())
        return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    const uint32_t stride = m_streamStride ? m_streamStride : FvfStride(m_state.fvf);
    if (!stride || !LayoutOf(m_state.fvf).stride) return kInvalidCall;
    const uint32_t count = VerticesForPrimitives(type, primitiveCount);
    // Computed in 64 bits for the same reason as in DrawPrimitive. IndexRange depends on this
    // check, as it reads the index contents without one of its own.
    const uint64_t indexEnd = (uint64_t(startIndex) + count) * m_indices->IndexSize();
    if (indexEnd > m_indices->Size()) return kInvalidCall;
    // An index past the vertices would read outside the buffer on the GPU: refuse the draw.
    const uint32_t elementSize = LayoutOf(m_state.fvf).stride;
    // Room for at least one vertex is needed, or the unsigned subtraction in the next step would
    // wrap to a huge count.
    if (m_stream->Size() < m_streamOffset + elementSize) return kInvalidCall;
    // The number of whole vertices in the buffer. With 1000 bytes, offset 0, stride 32 and 24-byte
    // vertices it is 976 / 32 + 1 = 31: vertex 30 ends at byte 984, and vertex 31 would end at
    // 1016.
    const uint64_t available = (uint64_t(m_stream->Size()) - m_streamOffset - elementSize) / stride + 1;
    // The buffer's bounds settle most draws; only where they do not are this draw's own indices
    // looked at.
    const int64_t lowestBound = int64_t(m_indices->LowestIndex()) + baseVertex;
    const int64_t highestBound = int64_t(m_indices->HighestIndex()) + baseVertex;
    // The bounds cover the whole index buffer, so failing them does not yet condemn this draw,
    // which may use a harmless part of it. The test for a negative comes first, because the cast
    // to unsigned has meaning only after it.
    if (lowestBound < 0 || uint64_t(highestBound) >= available) {
        uint32_t smallest = 0, largest = 0;
        IndexRange(m_indices->Contents(), startIndex, count, m_indices->Format() == IndexFormat::Index32, smallest,
                   largest);
        // A base vertex that takes an index below the first vertex reads before the buffer.
        const int64_t lowest = int64_t(smallest) + baseVertex;
        const int64_t highest = int64_t(largest) + baseVertex;
        if (lowest < 0 || uint64_t(highest) >= available) return kInvalidCall;
    }
    // The first vertex is passed as 0 because GL adds baseVertex to each index itself.
    return Draw(type, primitiveCount, OffsetPointer(m_streamOffset), m_stream->GlName(), stride, 0,
                OffsetPointer(size_t(startIndex) * m_indices->IndexSize()), m_indices->GlName(), m_indices->Format(),
                baseVertex, true);
}

size_t Device::StreamUpload(unsigned buffer, StreamRing& ring, const void* data, size_t bytes)
{
    // Draws from memory go into a ring of buffer storage written without waiting; when the ring
    // is full it is given fresh storage, so the draws still reading the old one are not stalled.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    // Rounded up to a multiple of 16 so that each upload starts on such a boundary: 100 bytes take
    // 112.
    const size_t aligned = (bytes + 15) & ~size_t(15);
    if (ring.capacity < aligned || ring.cursor + aligned > ring.capacity) {
        // Storage is at least 4 MiB, grows to fit a larger upload and does not shrink.
        ring.capacity = std::max(ring.capacity, std::max<size_t>(aligned, size_t(4) << 20));
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(ring.capacity), nullptr, GL_STREAM_DRAW);
        ring.cursor = 0;
    }
    // The offset returned is where the draw must start reading. It holds for the draw that follows
    // at once; later uploads may replace the storage.
    const size_t at = ring.cursor;
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(at), GLsizeiptr(bytes), data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    ring.cursor = at + aligned;
    return at;
}

// Draws vertices from the caller's memory by copying them into the stream buffer first. The memory
// is free to reuse on return.
Result Device::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride)
{
    // The bound stream is dropped, even when the call then fails. A later DrawPrimitive needs
    // SetStreamSource first.
    m_stream = nullptr;
    m_streamOffset = m_streamStride = 0;
    if (!ValidPrimitive(type) || !vertices || !stride || !LayoutOf(m_state.fvf).stride) return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    const uint32_t count = VerticesForPrimitives(type, primitiveCount);
    // The last vertex counts with its own size and not the full stride, so nothing past the
    // caller's data is read: three 24-byte vertices at stride 32 make 88 bytes.
    const size_t bytes = size_t(count - 1) * stride + LayoutOf(m_state.fvf).stride;
    // Draw makes the context current too, but the upload comes before it and needs it already.
    MakeCurrent();
    const size_t at = StreamUpload(m_streamVbo, m_vertexRing, vertices, bytes);
    return Draw(type, primitiveCount, OffsetPointer(at), m_streamVbo, stride, 0, nullptr, 0, IndexFormat::Index16, 0,
                false);
}

// Like DrawPrimitiveUP with indices from memory as well. It drops both the stream and the index
// buffer binding, whether or not the draw goes through.
Result Device::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                      uint32_t primitiveCount, const void* indices, IndexFormat format,
                                      const void* vertices, uint32_t stride)
{
    m_stream = nullptr;
    m_indices = nullptr;
    m_streamOffset = m_streamStride = 0;
    if (!ValidPrimitive(type) || !vertices || !indices || !stride || !LayoutOf(m_state.fvf).stride) return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    const uint32_t count = VerticesForPrimitives(type, primitiveCount);
    const uint32_t indexSize = format == IndexFormat::Index32 ? 4 : 2;
    // Every index must land inside the vertices handed over.
    const uint32_t vertexCount = minIndex + numVertices;
    if (vertexCount == 0) return kInvalidCall;
    // The scan ends before anything is uploaded, so a refused draw leaves the rings as they were.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        if (indexSize == 4) std::memcpy(&index, static_cast<const uint8_t*>(indices) + i * 4, 4);
        else {
            uint16_t v;
            std::memcpy(&v, static_cast<const uint8_t*>(indices) + i * 2, 2);
            index = v;
        }
        if (index >= vertexCount) return kInvalidCall;
    }
    MakeCurrent();
    // Uploading from vertex 0 lets the indices be used unchanged, with a base vertex of 0.
    const size_t vertexAt = StreamUpload(m_streamVbo, m_vertexRing, vertices,
                                         size_t(vertexCount - 1) * stride + LayoutOf(m_state.fvf).stride);
    // Indices have a buffer and a ring of their own, so this upload cannot replace the storage the
    // vertices were just written to.
    const size_t indexAt = StreamUpload(m_streamIbo, m_indexRing, indices, size_t(count) * indexSize);
    return Draw(type, primitiveCount, OffsetPointer(vertexAt), m_streamVbo, stride, 0, OffsetPointer(indexAt),
                m_streamIbo, format, 0, true);
}

// Sets stage 0 to multiply texture and vertex diffuse, in colour and in alpha, and switches stage
// 1 off so that it adds nothing. It goes through the ordinary setters, so during a recording the
// values land in the state block.
void SetTextureTimesDiffuse(Device& d)
{
    d.SetTextureStageState(0, TextureStageState::ColorOp, kTopModulate);
    d.SetTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
    d.SetTextureStageState(0, TextureStageState::ColorArg2, kTaDiffuse);
    d.SetTextureStageState(0, TextureStageState::AlphaOp, kTopModulate);
    d.SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
    d.SetTextureStageState(0, TextureStageState::AlphaArg2, kTaDiffuse);
    d.SetTextureStageState(1, TextureStageState::ColorOp, kTopDisable);
    d.SetTextureStageState(1, TextureStageState::AlphaOp, kTopDisable);
}

}  // namespace platform::gfx
