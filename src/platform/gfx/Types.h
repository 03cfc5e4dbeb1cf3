#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ErrorText.h"

// The vocabulary of the graphics device: vertex formats, primitive types, render, sampler and
// texture-stage states and their values. The game was written against a device with left-handed,
// row-vector matrices, clip depth 0..1, pixel centres on whole coordinates and fixed-function
// texture stages; this layer keeps that model and translates it to OpenGL inside.
namespace platform::gfx {

using platform::Result;
using platform::kOk;
using platform::kFail;
using platform::kOutOfMemory;
using platform::kInvalidArg;
using platform::kInvalidCall;
using platform::kMoreData;
using platform::kNotAvailable;
using platform::kNotFound;
using platform::kCompileFailed;
using platform::Failed;
using platform::Succeeded;

// ---- Vertex formats: a set of flags naming the elements of a vertex, in this order in memory:
// position (3 floats, or 4 with RHW or W), normal (3 floats), point size (float), diffuse colour
// (32-bit ARGB), specular colour (32-bit ARGB), texture coordinate sets (2 floats each unless a
// size code says otherwise).
constexpr uint32_t kFvfPositionMask = 0x400E;
constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfXyzRhw = 0x004;  // pre-transformed: x, y in pixels, z depth 0..1, 1/w
constexpr uint32_t kFvfXyzw = 0x4002;
constexpr uint32_t kFvfNormal = 0x010;
constexpr uint32_t kFvfPSize = 0x020;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfSpecular = 0x080;
constexpr uint32_t kFvfTexCountMask = 0xF00;
constexpr uint32_t kFvfTexCountShift = 8;
constexpr uint32_t kFvfTex0 = 0x000;
constexpr uint32_t kFvfTex1 = 0x100;
constexpr uint32_t kFvfTex2 = 0x200;

// Size codes of texture coordinate set i (2 bits each from bit 16): 0 two floats, 1 three, 2 four,
// 3 one.
constexpr uint32_t FvfTexCoordSize1(int set) { return 3u << (set * 2 + 16); }
constexpr uint32_t FvfTexCoordSize2(int) { return 0u; }
constexpr uint32_t FvfTexCoordSize3(int set) { return 1u << (set * 2 + 16); }
constexpr uint32_t FvfTexCoordSize4(int set) { return 2u << (set * 2 + 16); }

constexpr int kMaxTexCoordSets = 8;

// Byte offsets of a format's elements (-1 when absent) and its stride.
struct VertexLayout {
    int position = -1;
    int positionComponents = 0;  // 3 or 4
    bool rhw = false;            // pre-transformed position
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCoordSets = 0;
    int texCoord[kMaxTexCoordSets] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texCoordComponents[kMaxTexCoordSets] = {};
    uint32_t stride = 0;
};

VertexLayout LayoutOf(uint32_t fvf);
// The size in bytes of one vertex of the format (0 for a format without a position).
uint32_t FvfStride(uint32_t fvf);

// ---- Primitives (the numbers are stored in files and records of the game).
enum class PrimitiveType : int {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// Vertices (or indices) consumed by count primitives of the type.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t count);

// ---- Clearing.
constexpr uint32_t kClearTarget = 1;
constexpr uint32_t kClearZBuffer = 2;
constexpr uint32_t kClearStencil = 4;

// ---- Buffers.
constexpr uint32_t kUsageWriteOnly = 0x008;
constexpr uint32_t kUsageDynamic = 0x200;
constexpr uint32_t kUsagePoints = 0x040;

constexpr uint32_t kLockReadOnly = 0x0010;
constexpr uint32_t kLockNoSysLock = 0x0800;
constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kLockDiscard = 0x2000;

enum class Pool : int { Default = 0, Managed = 1, SystemMem = 2 };
enum class IndexFormat : int { Index16 = 16, Index32 = 32 };

// ---- Render states. Each holds a 32-bit value; float states hold the float's bits (see
// FloatBits).
enum class RenderState : int {
    ZEnable,           // bool, default true
    ZWriteEnable,      // bool, default true
    ZFunc,             // CompareFunc, default LessEqual
    AlphaTestEnable,   // bool, default false
    AlphaRef,          // 0..255, default 0
    AlphaFunc,         // CompareFunc, default Always
    AlphaBlendEnable,  // bool, default false
    SrcBlend,          // BlendFactor, default One
    DestBlend,         // BlendFactor, default Zero
    BlendOp,           // BlendOperation, default Add
    BlendFactor,       // ARGB constant for the BlendFactor factors, default white
    CullMode,          // Cull, default CounterClockwise
    FillMode,          // Fill, default Solid
    ShadeMode,         // Shade, default Gouraud
    Lighting,          // bool, default true
    Ambient,           // ARGB, default 0
    SpecularEnable,    // bool, default false
    ColorVertex,       // bool, default true
    DiffuseMaterialSource,   // MaterialSource, default Color1
    SpecularMaterialSource,  // MaterialSource, default Color2
    AmbientMaterialSource,   // MaterialSource, default Material
    EmissiveMaterialSource,  // MaterialSource, default Material
    NormalizeNormals,  // bool, default false
    FogEnable,         // bool, default false
    FogColor,          // ARGB, default 0
    FogTableMode,      // FogMode, default None
    FogVertexMode,     // FogMode, default None
    FogStart,          // float, default 0
    FogEnd,            // float, default 1
    FogDensity,        // float, default 1
    RangeFogEnable,    // bool, default false
    StencilEnable,     // bool, default false
    StencilFunc,       // CompareFunc, default Always
    StencilRef,        // default 0
    StencilMask,       // default 0xFFFFFFFF
    StencilWriteMask,  // default 0xFFFFFFFF
    StencilFail,       // StencilOperation, default Keep
    StencilZFail,
    StencilPass,
    TwoSidedStencilMode,  // bool, default false: when set, counter-clockwise faces use the Ccw* states
    CcwStencilFunc,
    CcwStencilFail,
    CcwStencilZFail,
    CcwStencilPass,
    ColorWriteEnable,  // bits 1 red, 2 green, 4 blue, 8 alpha; default 15
    TextureFactor,     // ARGB, default white
    PointSize,         // float, default 1
    PointSizeMin,      // float, default 1
    PointSizeMax,      // float, default 64
    PointSpriteEnable, // bool, default false
    PointScaleEnable,  // bool, default false
    PointScaleA,       // float, default 1
    PointScaleB,       // float, default 0
    PointScaleC,       // float, default 0
    Clipping,          // bool, default true (always clipped here)
    ClipPlaneEnable,   // bits, default 0 (user clip planes are not supported)
    VertexBlend,       // default 0 (disabled; the only value supported)
    DepthBias,         // float, default 0
    SlopeScaleDepthBias,  // float, default 0
    ScissorTestEnable, // bool, default false
    DitherEnable,      // bool, default false (no effect)
    Count
};
constexpr int kRenderStateCount = int(RenderState::Count);

enum CompareFunc : uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};

enum BlendFactorValue : uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
    kBlendFactorConst = 14,
    kBlendInvFactorConst = 15,
};

enum BlendOperation : uint32_t {
    kBlendOpAdd = 1,
    kBlendOpSubtract = 2,
    kBlendOpRevSubtract = 3,
    kBlendOpMin = 4,
    kBlendOpMax = 5,
};

enum Cull : uint32_t { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };
enum Fill : uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };
enum Shade : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
// Fog modes: 1 exponential, 2 exponential squared, 3 linear.
enum FogMode : uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };

enum StencilOperation : uint32_t {
    kStencilKeep = 1,
    kStencilZero = 2,
    kStencilReplace = 3,
    kStencilIncrSat = 4,
    kStencilDecrSat = 5,
    kStencilInvert = 6,
    kStencilIncr = 7,
    kStencilDecr = 8,
};

enum MaterialSource : uint32_t { kMaterialSourceMaterial = 0, kMaterialSourceColor1 = 1, kMaterialSourceColor2 = 2 };

// ---- Sampler states (per texture stage).
enum class SamplerState : int {
    AddressU,       // TextureAddress, default Wrap
    AddressV,
    AddressW,
    BorderColor,    // ARGB, default 0
    MagFilter,      // TextureFilter, default Point
    MinFilter,      // default Point
    MipFilter,      // default None
    MipLodBias,     // float, default 0
    MaxMipLevel,    // most detailed level used, default 0
    MaxAnisotropy,  // default 1
    Count
};
constexpr int kSamplerStateCount = int(SamplerState::Count);

enum TextureAddress : uint32_t {
    kAddressWrap = 1,
    kAddressMirror = 2,
    kAddressClamp = 3,
    kAddressBorder = 4,
    kAddressMirrorOnce = 5,
};

enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3 };

// ---- Texture-stage states: how the fixed-function pipeline combines the stages.
enum class TextureStageState : int {
    ColorOp,   // TextureOp; stage 0 default Modulate, others Disable
    ColorArg1, // TextureArg, default Texture
    ColorArg2, // default Current
    AlphaOp,   // stage 0 default SelectArg1, others Disable
    AlphaArg1, // default Texture
    AlphaArg2, // default Current
    TexCoordIndex,          // texture coordinate set, default the stage's number
    TextureTransformFlags,  // default 0 (only 0 is supported)
    Count
};
constexpr int kTextureStageStateCount = int(TextureStageState::Count);

enum TextureOp : uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendCurrentAlpha = 16,
};

enum TextureArg : uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaComplement = 0x10,     // 1 - the argument
    kTaAlphaReplicate = 0x20, // the argument's alpha in all four channels
};

constexpr int kMaxTextureStages = 8;
constexpr int kMaxLights = 8;

// ---- Transforms.
enum class TransformType : int { World = 0, View = 1, Projection = 2, Count = 3 };

// The rectangle of the render target drawn into, in pixels from the top left, with its depth
// range.
struct Viewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
    bool operator==(const Viewport&) const = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct ColorValue {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    bool operator==(const ColorValue&) const = default;
};

ColorValue ColorFromArgb(uint32_t argb);
uint32_t ArgbFromColor(const ColorValue& c);
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Float3&) const = default;
};

enum LightType : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

// A light of the fixed-function pipeline, in world space. Spot lights are lit as point lights.
struct Light {
    uint32_t type = kLightDirectional;
    ColorValue diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    ColorValue specular{};
    ColorValue ambient{};
    Float3 position{};
    Float3 direction{0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
    bool operator==(const Light&) const = default;
};

struct Material {
    ColorValue diffuse{};
    ColorValue ambient{};
    ColorValue specular{};
    ColorValue emissive{};
    float power = 0.0f;
    bool operator==(const Material&) const = default;
};

uint32_t FloatBits(float value);
float BitsFloat(uint32_t bits);

// ---- Textures.
enum class TextureType : int { Texture2D = 0, Cube = 1, Volume = 2 };

enum class PixelFormat : int {
    Unknown = 0,
    A8R8G8B8,  // 32-bit, alpha in the top byte (bytes in memory: B, G, R, A)
    X8R8G8B8,
    A4R4G4B4,  // 16-bit, alpha in the top four bits
    R5G6B5,
    A1R5G5B5,
};
uint32_t BytesPerPixel(PixelFormat format);

// A 2D level (or cube face) opened for writing: bits point at the top row, pitch is bytes per row.
struct LockedRect {
    int pitch = 0;
    void* bits = nullptr;
};

// What the display offers.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    PixelFormat format = PixelFormat::X8R8G8B8;
};

// The numbers a game asks of its device before it creates resources.
struct Caps {
    int maxTextureWidth = 0;
    int maxTextureHeight = 0;
    int maxVolumeExtent = 0;
    float maxPointSize = 0.0f;
    int maxSimultaneousTextures = 0;
    int maxActiveLights = 0;
};

}  // namespace platform::gfx
