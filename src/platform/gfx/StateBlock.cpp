/*
 * Moves device state between a live device and a stored snapshot, touching just the entries whose
 * mask bit is set. Capturing copies fields straight out of the device's state, while applying goes
 * the other way through the device's public setters, in the same order. Neither direction changes
 * the mask, so a block can be captured and applied repeatedly over the same set of states.
 */
#include "platform/gfx/StateBlock.h"

#include "platform/gfx/Device.h"

namespace platform::gfx {

StateBlock::StateBlock(Device* device, const DeviceState& values, const StateMask& mask)
    : DeviceResource(device), m_values(values), m_mask(mask)
{
}

StateBlock::~StateBlock() = default;

// Entries outside the mask keep the values given to the constructor. Without a device the snapshot
// stays as it was.
Result StateBlock::Capture()
{
    Device* d = GetDevice();
    if (!d) return kInvalidCall;
    const DeviceState& s = d->m_state;
    for (int i = 0; i < kRenderStateCount; ++i)
        if (m_mask.rs.test(size_t(i))) m_values.rs[i] = s.rs[i];
    for (int st = 0; st < kMaxTextureStages; ++st) {
        for (int i = 0; i < kSamplerStateCount; ++i)
            if (m_mask.ss[st].test(size_t(i))) m_values.ss[st][i] = s.ss[st][i];
        for (int i = 0; i < kTextureStageStateCount; ++i)
            if (m_mask.tss[st].test(size_t(i))) m_values.tss[st][i] = s.tss[st][i];
        // What is stored is the texture's id, not a pointer, so Apply has to look it up again.
        if (m_mask.texture.test(size_t(st))) m_values.texture[st] = s.texture[st];
    }
    for (int i = 0; i < int(TransformType::Count); ++i)
        if (m_mask.transform.test(size_t(i))) m_values.transform[i] = s.transform[i];
    if (m_mask.fvf) m_values.fvf = s.fvf;
    if (m_mask.viewport) m_values.viewport = s.viewport;
    if (m_mask.scissor) m_values.scissor = s.scissor;
    for (int i = 0; i < kMaxLights; ++i) {
        if (m_mask.light.test(size_t(i))) m_values.lights[i] = s.lights[i];
        if (m_mask.lightEnabled.test(size_t(i))) m_values.lightEnabled[i] = s.lightEnabled[i];
    }
    if (m_mask.material) m_values.material = s.material;
    return kOk;
}

// Uses the setters rather than writing m_state, so that the device handles each value as it would
// a direct call. kOk says only that a device was present.
Result StateBlock::Apply()
{
    Device* d = GetDevice();
    if (!d) return kInvalidCall;
    for (int i = 0; i < kRenderStateCount; ++i)
        if (m_mask.rs.test(size_t(i))) d->SetRenderState(RenderState(i), m_values.rs[i]);
    for (int st = 0; st < kMaxTextureStages; ++st) {
        for (int i = 0; i < kSamplerStateCount; ++i)
            if (m_mask.ss[st].test(size_t(i))) d->SetSamplerState(st, SamplerState(i), m_values.ss[st][i]);
        for (int i = 0; i < kTextureStageStateCount; ++i)
            if (m_mask.tss[st].test(size_t(i)))
                d->SetTextureStageState(st, TextureStageState(i), m_values.tss[st][i]);
        // A texture that is gone since the capture reads as none.
        if (m_mask.texture.test(size_t(st))) d->SetTexture(st, d->LookupTexture(m_values.texture[st]));
    }
    for (int i = 0; i < int(TransformType::Count); ++i)
        if (m_mask.transform.test(size_t(i))) d->SetTransform(TransformType(i), m_values.transform[i]);
    if (m_mask.fvf) d->SetFVF(m_values.fvf);
    if (m_mask.viewport) d->SetViewport(m_values.viewport);
    if (m_mask.scissor) d->SetScissorRect(m_values.scissor);
    // A light's values and its switch have separate mask bits. With light bit 2 set and
    // lightEnabled bit 2 clear, light 2 gets its stored values but stays on or off as the device
    // has it.
    for (int i = 0; i < kMaxLights; ++i) {
        if (m_mask.light.test(size_t(i))) d->SetLight(i, m_values.lights[i]);
        if (m_mask.lightEnabled.test(size_t(i))) d->LightEnable(i, m_values.lightEnabled[i]);
    }
    if (m_mask.material) d->SetMaterial(m_values.material);
    return kOk;
}

}  // namespace platform::gfx
