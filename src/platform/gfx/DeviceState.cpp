/*
 * Supplies the state a new device starts from, and fills or tests the mask that says which parts
 * of such a state are held. Defaults writes render, sampler and texture stage values into arrays
 * of 32-bit words indexed by enum value, with float settings stored as bit patterns. SetAll and
 * Any walk the same members of the mask, so a member added to StateMask has to be added to both.
 */
#include "platform/gfx/DeviceState.h"

namespace platform::gfx {

// Entries not listed here stay zero from the member initialisers; transforms, lights and material
// keep what their own types start with.
DeviceState DeviceState::Defaults(int width, int height)
{
    DeviceState s;
    auto rs = [&s](RenderState r, uint32_t v) { s.rs[int(r)] = v; };
    // Float states share the integer slots, so the bits are stored and not a converted number:
    // 1.0f is kept as 0x3F800000, not as 1. Using rs for such a state would store the wrong
    // pattern.
    auto rf = [&s](RenderState r, float v) { s.rs[int(r)] = FloatBits(v); };
    rs(RenderState::ZEnable, 1);
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::ZFunc, kCmpLessEqual);
    rs(RenderState::AlphaTestEnable, 0);
    rs(RenderState::AlphaRef, 0);
    rs(RenderState::AlphaFunc, kCmpAlways);
    rs(RenderState::AlphaBlendEnable, 0);
    rs(RenderState::SrcBlend, kBlendOne);
    rs(RenderState::DestBlend, kBlendZero);
    rs(RenderState::BlendOp, kBlendOpAdd);
    rs(RenderState::BlendFactor, 0xFFFFFFFFu);
    rs(RenderState::CullMode, kCullCounterClockwise);
    rs(RenderState::FillMode, kFillSolid);
    rs(RenderState::ShadeMode, kShadeGouraud);
    rs(RenderState::Lighting, 1);
    rs(RenderState::Ambient, 0);
    rs(RenderState::SpecularEnable, 0);
    rs(RenderState::ColorVertex, 1);
    rs(RenderState::DiffuseMaterialSource, kMaterialSourceColor1);
    rs(RenderState::SpecularMaterialSource, kMaterialSourceColor2);
    rs(RenderState::AmbientMaterialSource, kMaterialSourceMaterial);
    rs(RenderState::EmissiveMaterialSource, kMaterialSourceMaterial);
    rs(RenderState::NormalizeNormals, 0);
    rs(RenderState::FogEnable, 0);
    rs(RenderState::FogColor, 0);
    rs(RenderState::FogTableMode, kFogNone);
    rs(RenderState::FogVertexMode, kFogNone);
    rf(RenderState::FogStart, 0.0f);
    rf(RenderState::FogEnd, 1.0f);
    rf(RenderState::FogDensity, 1.0f);
    rs(RenderState::RangeFogEnable, 0);
    rs(RenderState::StencilEnable, 0);
    rs(RenderState::StencilFunc, kCmpAlways);
    rs(RenderState::StencilRef, 0);
    rs(RenderState::StencilMask, 0xFFFFFFFFu);
    rs(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    rs(RenderState::StencilFail, kStencilKeep);
    rs(RenderState::StencilZFail, kStencilKeep);
    rs(RenderState::StencilPass, kStencilKeep);
    rs(RenderState::TwoSidedStencilMode, 0);
    rs(RenderState::CcwStencilFunc, kCmpAlways);
    rs(RenderState::CcwStencilFail, kStencilKeep);
    rs(RenderState::CcwStencilZFail, kStencilKeep);
    rs(RenderState::CcwStencilPass, kStencilKeep);
    rs(RenderState::ColorWriteEnable, 15);
    rs(RenderState::TextureFactor, 0xFFFFFFFFu);
    rf(RenderState::PointSize, 1.0f);
    rf(RenderState::PointSizeMin, 1.0f);
    rf(RenderState::PointSizeMax, 64.0f);
    rs(RenderState::PointSpriteEnable, 0);
    rs(RenderState::PointScaleEnable, 0);
    rf(RenderState::PointScaleA, 1.0f);
    rf(RenderState::PointScaleB, 0.0f);
    rf(RenderState::PointScaleC, 0.0f);
    rs(RenderState::Clipping, 1);
    rs(RenderState::ClipPlaneEnable, 0);
    rs(RenderState::VertexBlend, 0);
    rf(RenderState::DepthBias, 0.0f);
    rf(RenderState::SlopeScaleDepthBias, 0.0f);
    rs(RenderState::ScissorTestEnable, 0);
    rs(RenderState::DitherEnable, 0);

    for (int i = 0; i < kMaxTextureStages; ++i) {
        uint32_t* ss = s.ss[i];
        ss[int(SamplerState::AddressU)] = kAddressWrap;
        ss[int(SamplerState::AddressV)] = kAddressWrap;
        ss[int(SamplerState::AddressW)] = kAddressWrap;
        ss[int(SamplerState::BorderColor)] = 0;
        ss[int(SamplerState::MagFilter)] = kFilterPoint;
        ss[int(SamplerState::MinFilter)] = kFilterPoint;
        ss[int(SamplerState::MipFilter)] = kFilterNone;
        ss[int(SamplerState::MipLodBias)] = FloatBits(0.0f);
        ss[int(SamplerState::MaxMipLevel)] = 0;
        ss[int(SamplerState::MaxAnisotropy)] = 1;

        uint32_t* t = s.tss[i];
        // Stage 0 multiplies the texture with the current colour, and the later stages start
        // disabled, so a texture set on stage 1 has no effect on colour until its ColorOp is
        // changed.
        t[int(TextureStageState::ColorOp)] = i == 0 ? kTopModulate : kTopDisable;
        t[int(TextureStageState::ColorArg1)] = kTaTexture;
        t[int(TextureStageState::ColorArg2)] = kTaCurrent;
        // Alpha differs from colour here: stage 0 takes the texture's alpha alone, not a product.
        t[int(TextureStageState::AlphaOp)] = i == 0 ? kTopSelectArg1 : kTopDisable;
        t[int(TextureStageState::AlphaArg1)] = kTaTexture;
        t[int(TextureStageState::AlphaArg2)] = kTaCurrent;
        // Stage i starts out reading coordinate set i, so stage 2 reads set 2.
        t[int(TextureStageState::TexCoordIndex)] = uint32_t(i);
        t[int(TextureStageState::TextureTransformFlags)] = 0;
    }

    s.fvf = 0;
    // Negative sizes are clamped before the unsigned cast, where -1 would otherwise become
    // 4294967295. The scissor below is given the signed values as they came.
    s.viewport = Viewport{0, 0, uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0), 0.0f, 1.0f};
    s.scissor = Rect{0, 0, width, height};
    return s;
}

void StateMask::SetAll()
{
    rs.set();
    for (auto& b : ss) b.set();
    for (auto& b : tss) b.set();
    texture.set();
    transform.set();
    fvf = viewport = scissor = material = true;
    light.set();
    lightEnabled.set();
}

// Tests the single members first and the per-stage arrays after them; false means that nothing at
// all is marked.
bool StateMask::Any() const
{
    if (rs.any() || texture.any() || transform.any() || fvf || viewport || scissor || material || light.any() ||
        lightEnabled.any())
        return true;
    for (const auto& b : ss)
        if (b.any()) return true;
    for (const auto& b : tss)
        if (b.any()) return true;
    return false;
}

}  // namespace platform::gfx
