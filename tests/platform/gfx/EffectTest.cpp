/*
 * Checks effect files in two stages: first the parser alone, which turns text into declarations or
 * a message, then whole effects drawn on a device and judged by the pixels read back. The parser
 * tests need no window, while the drawing tests share the fixture's device and its helpers, which
 * build an effect from text and draw a quad through its current technique. A draw follows a fixed
 * order: Begin, BeginPass, the primitive, EndPass, End. Device states set by a test hold until it
 * changes them, so the later steps of a test switch off what the earlier ones turned on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "GfxFixture.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/Texture.h"

using namespace platform::gfx;
using gfxtest::DeviceTest;
using gfxtest::ScreenQuad;
using gfxtest::ScreenVertex;
using testsupport::ColorNear;

namespace {

// Opaque black in ARGB order. No drawing test expects this colour from a quad that is drawn, so a
// pixel equal to it shows that nothing was drawn there.
constexpr uint32_t kClear = 0xFF000000;

// Screen-space quads coloured by a shared "tint" times the effect's own "scale".
const char* kTintEffect = R"(
// A test effect.
shared float4 tint = {1, 1, 1, 1};
float scale = 1.0;

glsl vertex vs
void main()
{
    gl_Position = qorScreenToClip(inPosition);
}
endglsl

glsl fragment fs
void main()
{
    qorFragColor = vec4(tint.rgb * scale, tint.a);
}
endglsl

technique Main
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        ZEnable = false;
        CullMode = None;
    }
}
)";

// Adds effect helpers to the device fixture. SetUp creates a device for each test, so render
// states changed by one test do not reach the next.
class EffectTest : public DeviceTest {
protected:
    // Builds an effect and returns null when that fails. Without errorsOut a failure is recorded
    // here along with the message; with it the caller expects or examines the failure, so nothing
    // is recorded. The pool may be null.
    std::unique_ptr<Effect> Make(const std::string& text, EffectPool* pool, std::string* errorsOut = nullptr)
    {
        std::string errors;
        // The name given here is what the messages quote, so tests can look for "test.fx" in them.
        auto e = Effect::FromText(*m_device, text, "test.fx", pool, errors);
        if (errorsOut) *errorsOut = errors;
        else EXPECT_TRUE(e) << errors;
        return e;
    }

    // Draws straight on the device without opening a pass, so it must run between BeginPass and
    // EndPass to go through an effect. The vertices are white and the depth is the default 0.5 of
    // ScreenQuad, which the fog tests count on.
    void DrawQuad(float left, float top, float right, float bottom)
    {
        m_device->SetFVF(gfxtest::kScreenFvf);
        auto q = ScreenQuad(left, top, right, bottom, 0xFFFFFFFF);
        ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q.data(), sizeof(ScreenVertex)), kOk);
    }

    // Draws one quad through the effect's current technique, which must have exactly one pass. A
    // failed assertion leaves only this helper, and the calling test then goes on to its own pixel
    // checks.
    void DrawWith(Effect& e, float left, float top, float right, float bottom)
    {
        unsigned passes = 0;
        ASSERT_EQ(e.Begin(&passes, 0), kOk);
        ASSERT_EQ(passes, 1u);
        e.BeginPass(0);
        DrawQuad(left, top, right, bottom);
        e.EndPass();
        e.End();
    }
};

}  // namespace

TEST(EffectFileTest, MalformedFilesAreRefusedWithTheirLine)
{
    // The expected text is searched for as a part of the message, so a case may leave out the file
    // and line prefix where only the reason matters.
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"float4 a = {1, 2};\ntechnique T { pass P { } }", "test.fx(1): expected ','"},
        {"technique T { pass P { ZEnable = maybe; } }", "test.fx(1): expected a number"},
        {"technique T {\n pass P { SrcBlend = Sideways; } }", "test.fx(2): 'Sideways' is not a value of SrcBlend"},
        {"technique T { pass P { Wobble = 1; } }", "unknown pass state 'Wobble'"},
        {"technique T { pass P { VertexShader = vs; } }", "needs both a vertex and a fragment shader"},
        {"technique T { pass P { VertexShader = vs; FragmentShader = fs; } }", "there is no 'glsl vertex vs' block"},
        {"glsl vertex vs\nvoid main() {}\n", "has no 'endglsl'"},
        {"float a;\nfloat a;\ntechnique T { pass P { } }", "test.fx(2): the parameter 'a' is declared twice"},
        {"float4 a = {1, 2, 3, 4};", "the effect has no technique"},
        {"vector a;\ntechnique T { pass P { } }", "unknown parameter type 'vector'"},
        {"float qorThing;\ntechnique T { pass P { } }", "is reserved"},
        {"float a { MinFilter = Linear; };\ntechnique T { pass P { } }", "only a texture parameter"},
        {"float a;\ntechnique T { pass P { Texture[0] = a; } }", "'a' is not a texture parameter"},
        {"technique T { pass P { MinFilter[9] = Linear; } }", "a texture stage must be 0 to 7"},
        // Numbers that do not fit what they set are refused before any conversion.
        {"technique T {\n pass P { AlphaRef = 2E22; } }", "test.fx(2): '2E22' is out of range for AlphaRef"},
        {"technique T { pass P { StencilRef = 4294967296; } }", "'4294967296' is out of range for StencilRef"},
        {"technique T { pass P { StencilMask = -2147483649; } }", "is out of range for StencilMask"},
        {"technique T { pass P { FogColor = 0xFFFFFFFFFFFFFFFFFF; } }", "is out of range for FogColor"},
        {"technique T { pass P { ZFunc = 1e30; } }", "'1e30' is out of range for ZFunc"},
        {"technique T { pass P { MaxAnisotropy[0] = 1e300; } }", "is out of range for MaxAnisotropy"},
        {"technique T { pass P { FogDensity = 1e39; } }", "'1e39' is out of range for FogDensity"},
        {"technique T { pass P { PointSize = -1e999; } }", "is out of range for PointSize"},
        {"int n = 1e10;\ntechnique T { pass P { } }", "test.fx(1): '1e10' is out of range for an int"},
        {"int n = -2147483649;\ntechnique T { pass P { } }", "is out of range for an int"},
        {"float f = 1e39;\ntechnique T { pass P { } }", "'1e39' is out of range for a float"},
        {"float4 v = {1, 2, 1e300, 4};\ntechnique T { pass P { } }", "'1e300' is out of range for a float"},
    };
    for (const Case& c : cases) {
        // Both are new for each case, so a message left by one case cannot satisfy the next.
        EffectDecl decl;
        std::string errors;
        // EXPECT instead of ASSERT lets the remaining cases run after one fails.
        EXPECT_FALSE(ParseEffect(c.text, "test.fx", decl, errors)) << c.text;
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.text << "\n -> " << errors;
    }
}

TEST(EffectFileTest, DeclarationsAndPassStatesAreRead)
{
    const char* text = R"(
shared float4x4 World;
float4 colour = {0.5, 0.25, 1, 1};
float size = 2;
bool on = true;
textureCube sky { AddressU = Clamp; MinFilter = Point; };
technique Fixed { pass One { AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
    FogColor = 0xFFFF0000; FogDensity = 0.5f; ColorOp[0] = SelectArg1; ColorArg1[0] = TFactor;
    AddressV[1] = Mirror; Texture[0] = sky; } }
)";
    EffectDecl d;
    std::string errors;
    ASSERT_TRUE(ParseEffect(text, "t.fx", d, errors)) << errors;
    // Parameters keep the order of the text: World, colour, size, on, sky. The indices below
    // depend on it.
    ASSERT_EQ(d.params.size(), 5u);
    EXPECT_TRUE(d.params[0].shared);
    // In sixteen floats of four by four, index 5 is 1 * 4 + 1 and so lies on the diagonal like
    // index 0, while index 1 lies off it.
    EXPECT_EQ(d.params[0].floats[0], 1.0f);  // a matrix starts as the identity
    EXPECT_EQ(d.params[0].floats[5], 1.0f);
    EXPECT_EQ(d.params[0].floats[1], 0.0f);
    EXPECT_EQ(d.params[1].floats[1], 0.25f);
    EXPECT_EQ(d.params[2].floats[0], 2.0f);
    // A bool is kept in the integer field, with true as 1.
    EXPECT_EQ(d.params[3].integer, 1);
    EXPECT_EQ(d.params[4].type, ParamType::TextureCube);
    EXPECT_EQ(d.params[4].sampler[int(SamplerState::AddressU)], uint32_t(kAddressClamp));
    EXPECT_EQ(d.params[4].sampler[int(SamplerState::MinFilter)], uint32_t(kFilterPoint));
    // The sampler block of sky does not mention MagFilter, so this is the default that an unset
    // state keeps.
    EXPECT_EQ(d.params[4].sampler[int(SamplerState::MagFilter)], uint32_t(kFilterLinear));
    ASSERT_EQ(d.techniques.size(), 1u);
    const PassDecl& p = d.techniques[0].passes[0];
    // The parser sorts the assignments of a pass into separate lists. The five without a stage
    // index are render states in text order, so SrcBlend is at 1, FogColor at 3 and FogDensity at
    // 4.
    ASSERT_EQ(p.renderStates.size(), 5u);
    EXPECT_EQ(p.renderStates[1], std::make_pair(RenderState::SrcBlend, uint32_t(kBlendSrcAlpha)));
    EXPECT_EQ(p.renderStates[3], std::make_pair(RenderState::FogColor, 0xFFFF0000u));
    // Render states hold 32-bit integers, so a float state is kept as its bit pattern: 0.5 becomes
    // 0x3F000000 and not 0.
    EXPECT_EQ(p.renderStates[4], std::make_pair(RenderState::FogDensity, FloatBits(0.5f)));
    ASSERT_EQ(p.textureStageStates.size(), 2u);
    EXPECT_EQ(p.textureStageStates[1].value, uint32_t(kTaTFactor));
    ASSERT_EQ(p.samplerStates.size(), 1u);
    // The number in brackets becomes the stage, here 1 from AddressV[1].
    EXPECT_EQ(p.samplerStates[0].stage, 1);
    ASSERT_EQ(p.textures.size(), 1u);
    // A texture assignment keeps the parameter's name and not a texture, since parsing alone has
    // no device.
    EXPECT_EQ(p.textures[0].param, "sky");
}

TEST(EffectFileTest, NumbersAtTheEdgesOfTheirRangeAreKept)
{
    // These are the accepted neighbours of the values refused in the malformed cases. An int takes
    // 2147483647.5 because the fraction is dropped before it could pass the limit. A render state
    // takes anything from -2147483648 to 4294967295, with negative numbers kept as their two's
    // complement bits, so -1 reads as 0xFFFFFFFF.
    const char* text = R"(
int lowest = -2147483648;
int highest = 2147483647.5;
float big = -3.4e38;
technique T { pass P { StencilMask = 4294967295; StencilWriteMask = -1; StencilRef = -2147483648; } }
)";
    EffectDecl d;
    std::string errors;
    ASSERT_TRUE(ParseEffect(text, "t.fx", d, errors)) << errors;
    ASSERT_EQ(d.params.size(), 3u);
    EXPECT_EQ(d.params[0].integer, INT32_MIN);
    EXPECT_EQ(d.params[1].integer, INT32_MAX);
    EXPECT_EQ(d.params[2].floats[0], -3.4e38f);
    const PassDecl& p = d.techniques[0].passes[0];
    ASSERT_EQ(p.renderStates.size(), 3u);
    EXPECT_EQ(p.renderStates[0].second, 0xFFFFFFFFu);
    EXPECT_EQ(p.renderStates[1].second, 0xFFFFFFFFu);
    EXPECT_EQ(p.renderStates[2].second, 0x80000000u);
}

TEST_F(EffectTest, ASharedParameterSetThroughOneEffectIsSeenByAnother)
{
    // Declared before the effects, so it is destroyed after them.
    EffectPool pool;
    // Both effects come from the same text, so they meet in the pool through "tint" while each
    // holds its own "scale".
    auto a = Make(kTintEffect, &pool);
    auto b = Make(kTintEffect, &pool);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsParameterShared(a->GetParameterByName("tint")));
    ASSERT_EQ(a->SetVector("tint", Vector4(1.0f, 0.0f, 0.0f, 1.0f)), kOk);
    // The unshared parameter stays each effect's own.
    ASSERT_EQ(a->SetFloat("scale", 0.5f), kOk);
    Vector4 seen;
    ASSERT_EQ(b->GetVector("tint", seen), kOk);
    EXPECT_EQ(seen, Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    // Starts at a value that is not the expected one, so the check below also proves that GetFloat
    // wrote to it.
    float scale = 0.0f;
    b->GetFloat("scale", scale);
    EXPECT_EQ(scale, 1.0f);

    m_device->Clear(kClearTarget, kClear, 1.0f, 0);
    // The left half goes through b, which was never given a colour itself: the shared red times
    // its own scale of 1 is exactly full red. The right half goes through a, where 1.0 * 0.5 * 255
    // is 127.5, which may round either way, hence the tolerance in its check.
    DrawWith(*b, 0, 0, 32, 48);
    DrawWith(*a, 32, 0, 64, 48);
    auto p = Read();
    EXPECT_EQ(Pixel(p, 10, 10), 0xFFFF0000u);
    EXPECT_TRUE(ColorNear(Pixel(p, 50, 10), 0xFF800000)) << std::hex << Pixel(p, 50, 10);

    // A shared parameter of another type cannot join the pool.
    std::string errors;
    // The pool already holds "tint" as a float4. Passing errors makes Make leave the expected
    // failure to this test.
    EXPECT_FALSE(Make("shared float tint;\ntechnique T { pass P { } }", &pool, &errors));
    EXPECT_NE(errors.find("has another type"), std::string::npos) << errors;
}

TEST_F(EffectTest, ValuesChangedInsideAPassReachTheNextDraw)
{
    EffectPool pool;
    auto e = Make(kTintEffect, &pool);
    ASSERT_TRUE(e);
    m_device->Clear(kClearTarget, kClear, 1.0f, 0);
    unsigned passes = 0;
    e->Begin(&passes, 0);
    e->BeginPass(0);
    // Set after BeginPass with no further call before the draw, so the draw itself has to pick up
    // the new value. The second change then checks that this works more than once in a pass, and
    // the separate halves show that the first quad kept its green.
    e->SetVector("tint", Vector4(0.0f, 1.0f, 0.0f, 1.0f));
    DrawQuad(0, 0, 32, 48);
    e->SetVector("tint", Vector4(0.0f, 0.0f, 1.0f, 1.0f));
    DrawQuad(32, 0, 64, 48);
    e->EndPass();
    e->End();
    auto p = Read();
    EXPECT_EQ(Pixel(p, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(Pixel(p, 50, 10), 0xFF0000FFu);
}

TEST_F(EffectTest, PassStatesAreRestoredAtEndAndFogAndAlphaTestApplyToEffects)
{
    EffectPool pool;
    auto e = Make(kTintEffect, &pool);
    ASSERT_TRUE(e);
    // The starting value is checked first, as the restore check would mean nothing if depth
    // testing were already off before the pass.
    EXPECT_EQ(m_device->GetRenderState(RenderState::ZEnable), 1u);
    unsigned passes = 0;
    e->Begin(&passes, 0);
    e->BeginPass(0);
    EXPECT_EQ(m_device->GetRenderState(RenderState::ZEnable), 0u);
    EXPECT_EQ(m_device->GetRenderState(RenderState::CullMode), uint32_t(kCullNone));
    e->EndPass();
    e->End();
    // Checked only after End, the point by which the states the pass changed must be back to what
    // they were before Begin.
    EXPECT_EQ(m_device->GetRenderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(m_device->GetRenderState(RenderState::CullMode), uint32_t(kCullCounterClockwise));

    // Without a perspective projection fog follows depth: linear fog from 0 to 1 at z = 0.5 is
    // half fogged. A quad of alpha below the reference is dropped.
    m_device->SetRenderState(RenderState::FogEnable, 1);
    m_device->SetRenderState(RenderState::FogTableMode, kFogLinear);
    m_device->SetRenderState(RenderState::FogColor, 0xFF0000FF);
    m_device->SetRenderStateF(RenderState::FogStart, 0.0f);
    m_device->SetRenderStateF(RenderState::FogEnd, 1.0f);
    // Set outside Begin and End; the effect keeps the value for its next pass. The fog share is (1
    // - 0.5) / (1 - 0) = 0.5, so red and the blue fog mix to about 0x80 each.
    e->SetVector("tint", Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    m_device->Clear(kClearTarget, kClear, 1.0f, 0);
    DrawWith(*e, 0, 0, 32, 48);
    EXPECT_TRUE(ColorNear(Pixel(Read(), 10, 10), 0xFF800080)) << std::hex << Pixel(Read(), 10, 10);

    // Fog is turned off so that the alpha test alone decides the next pixel.
    m_device->SetRenderState(RenderState::FogEnable, 0);
    m_device->SetRenderState(RenderState::AlphaTestEnable, 1);
    m_device->SetRenderState(RenderState::AlphaRef, 128);
    m_device->SetRenderState(RenderState::AlphaFunc, kCmpGreaterEqual);
    // An alpha of 0.25 is about 64 of 255, which fails GreaterEqual against 128. The right half
    // has not been drawn since the last Clear, so a dropped quad leaves the clear colour there.
    e->SetVector("tint", Vector4(0.0f, 1.0f, 0.0f, 0.25f));
    DrawWith(*e, 32, 0, 64, 48);
    EXPECT_EQ(Pixel(Read(), 50, 10), kClear);
}

// The same alpha 64 against reference 128 through an effect, under every compare function,
// then each fog mode: each state draws through a program of the pass made for it.
TEST_F(EffectTest, EveryAlphaCompareFunctionAndFogModeReachesAnEffect)
{
    // Without a pool the effect still loads, even though its text declares a shared parameter.
    auto e = Make(kTintEffect, nullptr);
    ASSERT_TRUE(e);
    e->SetVector("tint", Vector4(1.0f, 1.0f, 1.0f, 0.25f));
    m_device->SetRenderState(RenderState::AlphaTestEnable, 1);
    m_device->SetRenderState(RenderState::AlphaRef, 128);
    // With 64 against 128 the functions Less, LessEqual, NotEqual and Always let the quad through.
    // The raw values 0 and 9 are expected to draw it as well, as Always does.
    const std::pair<uint32_t, bool> cases[] = {{kCmpNever, false},        {kCmpLess, true},     {kCmpEqual, false},
                                               {kCmpLessEqual, true},     {kCmpGreater, false}, {kCmpNotEqual, true},
                                               {kCmpGreaterEqual, false}, {kCmpAlways, true},   {0, true},
                                               {9, true}};
    for (const auto& [func, drawn] : cases) {
        m_device->SetRenderState(RenderState::AlphaFunc, func);
        // Cleared in each round, or a quad drawn by an earlier function would still be there when
        // a later one drops its own.
        m_device->Clear(kClearTarget, kClear, 1.0f, 0);
        DrawWith(*e, 0, 0, 16, 16);
        EXPECT_EQ(Pixel(Read(), 8, 8) != kClear, drawn) << "compare function " << func;
    }

    // Screen quads stand at depth 0.5 without a perspective: linear fog from 1 up leaves them
    // clear, linear fog ending below 0 covers them, exp fogs of density 0 leave the colour.
    m_device->SetRenderState(RenderState::AlphaTestEnable, 0);
    // Back to an alpha of 1 and to red, which is easily told from the blue fog.
    e->SetVector("tint", Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    m_device->SetRenderState(RenderState::FogEnable, 1);
    m_device->SetRenderState(RenderState::FogColor, 0xFF0000FF);
    // With density 0 both exponential fogs give exp(0) = 1, which is all colour and no fog.
    m_device->SetRenderStateF(RenderState::FogDensity, 0.0f);
    struct Fog {
        uint32_t mode;
        float start, end;
        uint32_t expected;
    };
    // The linear share of colour is (end - 0.5) / (end - start), held between 0 and 1: the range 1
    // to 2 gives 1.5 and so pure red, and -2 to -1 gives -1.5 and so pure fog. The last entry
    // repeats the covering range with no fog mode, which must then be ignored.
    const Fog fogs[] = {{kFogLinear, 1.0f, 2.0f, 0xFFFF0000u}, {kFogLinear, -2.0f, -1.0f, 0xFF0000FFu},
                        {kFogExp, 0.0f, 1.0f, 0xFFFF0000u},     {kFogExp2, 0.0f, 1.0f, 0xFFFF0000u},
                        {kFogNone, -2.0f, -1.0f, 0xFFFF0000u}};
    for (const Fog& f : fogs) {
        m_device->SetRenderState(RenderState::FogTableMode, f.mode);
        m_device->SetRenderStateF(RenderState::FogStart, f.start);
        m_device->SetRenderStateF(RenderState::FogEnd, f.end);
        m_device->Clear(kClearTarget, kClear, 1.0f, 0);
        DrawWith(*e, 0, 0, 16, 16);
        EXPECT_TRUE(ColorNear(Pixel(Read(), 8, 8), f.expected)) << "fog mode " << f.mode << ": " << std::hex
                                                                << Pixel(Read(), 8, 8);
    }
}

TEST_F(EffectTest, CompileErrorsComeBackAsTextAndLinkFailuresInvalidateTheTechnique)
{
    EffectPool pool;
    std::string errors;
    // The 14 characters replaced are "qorFragColor =", so the line becomes a sum with an
    // undeclared name and fails to compile.
    const std::string broken = std::string(kTintEffect).replace(std::string(kTintEffect).find("qorFragColor ="), 14,
                                                                "qorFragColor = undefinedThing +");
    EXPECT_FALSE(Make(broken, &pool, &errors));
    EXPECT_NE(errors.find("test.fx"), std::string::npos) << errors;
    EXPECT_NE(errors.find("undefinedThing"), std::string::npos) << errors;

    // A function declared but never defined compiles and fails to link.
    const char* unlinkable = R"(
glsl vertex vs
void main() { gl_Position = qorScreenToClip(inPosition); }
endglsl
glsl fragment fs
vec4 nowhere();
void main() { qorFragColor = nowhere(); }
endglsl
glsl fragment good
void main() { qorFragColor = vec4(1.0); }
endglsl
technique Broken { pass P { VertexShader = vs; FragmentShader = fs; } }
technique Works { pass P { VertexShader = vs; FragmentShader = good; } }
)";
    // A link failure does not stop the effect from loading. It marks only the technique that uses
    // the program, and the other one stays usable.
    auto e = Make(unlinkable, &pool, &errors);
    ASSERT_TRUE(e) << errors;
    EXPECT_FALSE(e->IsTechniqueValid(0));
    EXPECT_FALSE(e->GetTechniqueLog(0).empty());
    // Without an argument the search starts at the first technique and skips the broken one. Given
    // 1 it looks only behind that technique, and -1 means none is left.
    EXPECT_EQ(e->FindNextValidTechnique(), 1);
    EXPECT_EQ(e->FindNextValidTechnique(1), -1);
    unsigned passes = 0;
    EXPECT_EQ(e->Begin(&passes, 0), kInvalidCall);  // technique 0 is current and invalid
    ASSERT_EQ(e->SetTechnique(1), kOk);
    // Begin may be followed by End without any pass in between.
    EXPECT_EQ(e->Begin(&passes, 0), kOk);
    e->End();
}

TEST_F(EffectTest, TextureParametersAndFixedFunctionPasses)
{
    // The fragment shader samples "picture" without declaring it, since the parameter of the
    // effect supplies the sampler. Point filtering keeps the two texels from blending, so each
    // half of a quad has one solid colour.
    const char* text = R"(
texture2D picture { MinFilter = Point; MagFilter = Point; MipFilter = None; };
glsl vertex vs
out vec2 uv;
void main() { gl_Position = qorScreenToClip(inPosition); uv = inTexCoord0.xy; }
endglsl
glsl fragment fs
in vec2 uv;
void main() { qorFragColor = texture(picture, uv); }
endglsl
technique Shaded { pass P { VertexShader = vs; FragmentShader = fs; } }
technique Fixed { pass P { ColorOp[0] = SelectArg1; ColorArg1[0] = TFactor; TextureFactor = 0xFF00FFFF; } }
)";
    EffectPool pool;
    auto e = Make(text, &pool);
    ASSERT_TRUE(e);
    Image img;
    ImageLevel l;
    l.width = 2;
    l.height = 1;
    // A red texel and a blue one, as RGBA bytes. Across a quad 64 pixels wide, x = 10 falls in the
    // first and x = 50 in the second.
    l.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    img.surfaces.push_back({l});
    auto tex = m_device->CreateTextureFromImage(img, 1);
    ASSERT_TRUE(tex);
    // The unset and the set texture are drawn into the upper and the lower half, so a single read
    // covers both.
    m_device->Clear(kClearTarget, kClear, 1.0f, 0);
    // Unset, a texture parameter samples white.
    DrawWith(*e, 0, 0, 64, 24);
    ASSERT_EQ(e->SetTexture("picture", tex.get()), kOk);
    EXPECT_EQ(e->GetTexture("picture"), tex.get());
    DrawWith(*e, 0, 24, 64, 48);
    auto p = Read();
    EXPECT_EQ(Pixel(p, 10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(p, 10, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(p, 50, 30), 0xFF0000FFu);

    // The second technique has no shaders. Its stage selects the texture factor alone, so neither
    // the white vertices nor the texture may show in the result.
    ASSERT_EQ(e->SetTechnique(1), kOk);
    DrawWith(*e, 0, 0, 64, 48);
    EXPECT_EQ(Pixel(Read(), 30, 30), 0xFF00FFFFu);
    // The pass had set SelectArg1, so Modulate here shows that stage states are restored at the
    // end as render states are.
    EXPECT_EQ(m_device->GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(kTopModulate));
    // A texture gone since it was set reads as none.
    tex.reset();
    EXPECT_EQ(e->GetTexture("picture"), nullptr);
}
