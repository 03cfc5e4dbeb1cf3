/*
 * Assembles the GLSL text of two kinds of program: complete fixed-function shaders, and preludes
 * and epilogues to be placed around an effect's own code. The pieces are joined in the order
 * version line, shared uniforms, helpers, body, since each uses names declared before it. Vertex
 * code works in the game's clip space, hands the fog depth to the fragment stage in qorFogDepthV
 * and converts the position to GL last. Fragment code tests alpha before it applies fog. The
 * variant functions insert defines after the version line, which turn run-time state into
 * constants.
 */
#include "platform/gfx/ShaderSource.h"

namespace platform::gfx::shader {

namespace {

// Uniforms and helpers that every program of the layer shares. The device fills them before each
// draw.
const char* kCommonUniforms = R"GLSL(
uniform vec4 qorViewport;      // x, y, width, height of the viewport in pixels
uniform bool qorFogUseW;       // fog by eye depth (perspective) or by z (otherwise)
uniform bool qorAlphaTest;
uniform int qorAlphaFunc;
uniform float qorAlphaRef;     // 0..255
uniform bool qorFog;
uniform int qorFogMode;        // 1 exp, 2 exp squared, 3 linear
uniform vec3 qorFogColor;
uniform vec3 qorFogParams;     // start, end, density
uniform float qorPointSize;
uniform mat4 qorWorld;         // the device's transforms (row-vector matrices: write v * M)
uniform mat4 qorView;
uniform mat4 qorProjection;
)GLSL";

// In qorToGL depth 0..w becomes -w..w: with w = 1, 0.5 gives 0. Adding w / width is half a pixel,
// as a pixel is 2 / width wide after the division by w. In a viewport 800 wide starting at 0, x =
// 0 becomes -1 in qorScreenToClip, then -1 + 1/800, which GL maps to 0.5, the centre of the first
// pixel. qorScreenToClip multiplies by w so that GL's own division cancels out while interpolation
// stays perspective-correct; a stored w of 0 counts as 1. The viewport's width and height must not
// be zero.
const char* kVertexHelpers = R"GLSL(
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in float inPointSize;
layout(location = 5) in vec4 inTexCoord0;
layout(location = 6) in vec4 inTexCoord1;
layout(location = 7) in vec4 inTexCoord2;
layout(location = 8) in vec4 inTexCoord3;

// The game's clip space (depth 0..1, pixel centres on whole coordinates) to GL's.
vec4 qorToGL(vec4 c)
{
    c.z = 2.0 * c.z - c.w;
    c.x += c.w / qorViewport.z;
    c.y -= c.w / qorViewport.w;
    return c;
}

// A pre-transformed vertex (x, y in pixels from the top left, z depth, w = 1 / eye depth) to the
// game's clip space.
vec4 qorScreenToClip(vec4 p)
{
    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;
    vec2 ndc = vec2((p.x - qorViewport.x) / qorViewport.z * 2.0 - 1.0,
                    1.0 - (p.y - qorViewport.y) / qorViewport.w * 2.0);
    return vec4(ndc * w, p.z * w, w);
}

float qorFogDepthOf(vec4 clip)
{
    return qorFogUseW ? clip.w : (clip.w != 0.0 ? clip.z / clip.w : clip.z);
}
)GLSL";

const char* kFragmentHelpers = R"GLSL(
bool qorAlphaPassesWith(int func, float alpha)
{
    float v = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    switch (func) {
    case 1: return false;
    case 2: return v < qorAlphaRef;
    case 3: return v == qorAlphaRef;
    case 4: return v <= qorAlphaRef;
    case 5: return v > qorAlphaRef;
    case 6: return v != qorAlphaRef;
    case 7: return v >= qorAlphaRef;
    default: return true;
    }
}

bool qorAlphaPasses(float alpha)
{
    return qorAlphaPassesWith(qorAlphaFunc, alpha);
}

vec3 qorApplyFogMode(int mode, vec3 color, float depth)
{
    float f;
    if (mode == 3) {
        float range = qorFogParams.y - qorFogParams.x;
        f = range != 0.0 ? (qorFogParams.y - depth) / range : 1.0;
    } else if (mode == 1) {
        f = exp(-qorFogParams.z * depth);
    } else {
        float d = qorFogParams.z * depth;
        f = exp(-d * d);
    }
    f = clamp(f, 0.0, 1.0);
    return mix(qorFogColor, color, f);
}

vec3 qorApplyFog(vec3 color, float depth)
{
    if (!qorFog) return color;
    return qorApplyFogMode(qorFogMode, color, depth);
}
)GLSL";

// Pre-transformed vertices (uRhw) skip matrices, lighting and point scaling. Lighting is done in
// world space; without a normal the diffuse share is 0, leaving emissive and ambient. Light type 3
// has a direction only. Another light beyond its range adds nothing, not even ambient; with
// factors 1, 0.1, 0 and distance 10 it is halved. Lit alpha comes from the diffuse material
// colour. Colours go out both smooth and flat, for the fragment stage to choose. With point
// scaling, height 600, size 1, factors 0, 0, 1 and eye distance 10 give 600 * sqrt(1/100) = 60
// pixels, before the clamp.
const char* kFixedVertexBody = R"GLSL(
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProj;
uniform bool uRhw;
uniform bool uLighting;
uniform bool uHasNormal;
uniform bool uHasDiffuse;
uniform bool uHasSpecular;
uniform bool uHasPointSize;
uniform bool uColorVertex;
uniform bool uRangeFog;
uniform vec4 uAmbient;
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform ivec4 uMatSource;        // diffuse, ambient, specular, emissive: 0 material, 1 colour, 2 specular colour
uniform int uLightCount;
uniform vec4 uLightPos[4];       // xyz, w = light type
uniform vec4 uLightDir[4];
uniform vec4 uLightDiffuse[4];
uniform vec4 uLightAmbient[4];
uniform vec4 uLightAtten[4];     // constant, linear, quadratic, range
uniform ivec2 uTexCoordIndex;
uniform bool uPointScale;
uniform vec3 uPointScaleABC;
uniform vec2 uPointSizeRange;

out vec4 vDiffuse;
flat out vec4 vDiffuseFlat;
out vec4 vSpecular;
flat out vec4 vSpecularFlat;
out vec4 vTex0;
out vec4 vTex1;
out float qorFogDepthV;

vec4 qorTexCoordSet(int index)
{
    if (index == 1) return inTexCoord1;
    if (index == 2) return inTexCoord2;
    if (index == 3) return inTexCoord3;
    return inTexCoord0;
}

vec4 qorMaterialColor(int source, vec4 material, vec4 diffuse, vec4 specular)
{
    if (uColorVertex) {
        if (source == 1 && uHasDiffuse) return diffuse;
        if (source == 2 && uHasSpecular) return specular;
    }
    return material;
}

void main()
{
    vec4 clip;
    vec3 eye = vec3(0.0);
    vec4 diffuse = uHasDiffuse ? inColor : vec4(1.0);
    vec4 specular = uHasSpecular ? inSpecular : vec4(0.0);
    if (uRhw) {
        clip = qorScreenToClip(inPosition);
        qorFogDepthV = clip.w;
    } else {
        vec4 world = vec4(inPosition.xyz, 1.0) * uWorld;
        vec4 view = world * uView;
        eye = view.xyz;
        clip = view * uProj;
        qorFogDepthV = uRangeFog ? length(view.xyz) : qorFogDepthOf(clip);
        if (uLighting) {
            vec4 matD = qorMaterialColor(uMatSource.x, uMatDiffuse, diffuse, specular);
            vec4 matA = qorMaterialColor(uMatSource.y, uMatAmbient, diffuse, specular);
            vec4 matE = qorMaterialColor(uMatSource.w, uMatEmissive, diffuse, specular);
            vec3 n = uHasNormal ? (vec4(inNormal, 0.0) * uWorld).xyz : vec3(0.0);
            float len = length(n);
            n = len > 0.0 ? n / len : n;
            vec3 color = matE.rgb + uAmbient.rgb * matA.rgb;
            for (int i = 0; i < 4; ++i) {
                if (i >= uLightCount) break;
                vec3 toLight;
                float attenuation = 1.0;
                if (int(uLightPos[i].w) == 3) {
                    toLight = -normalize(uLightDir[i].xyz);
                } else {
                    vec3 d = uLightPos[i].xyz - world.xyz;
                    float dist = length(d);
                    if (uLightAtten[i].w > 0.0 && dist > uLightAtten[i].w) continue;
                    toLight = dist > 0.0 ? d / dist : vec3(0.0);
                    float denom = uLightAtten[i].x + uLightAtten[i].y * dist + uLightAtten[i].z * dist * dist;
                    attenuation = denom > 0.0 ? 1.0 / denom : 1.0;
                }
                float lambert = max(dot(n, toLight), 0.0);
                color += attenuation * (uLightAmbient[i].rgb * matA.rgb + lambert * uLightDiffuse[i].rgb * matD.rgb);
            }
            diffuse = vec4(clamp(color, 0.0, 1.0), matD.a);
            specular = vec4(0.0);
        }
    }
    vDiffuse = diffuse;
    vDiffuseFlat = diffuse;
    vSpecular = specular;
    vSpecularFlat = specular;
    vTex0 = qorTexCoordSet(uTexCoordIndex.x);
    vTex1 = qorTexCoordSet(uTexCoordIndex.y);

    float size = uHasPointSize ? inPointSize : qorPointSize;
    if (uPointScale && !uRhw) {
        float d = length(eye);
        float q = uPointScaleABC.x + uPointScaleABC.y * d + uPointScaleABC.z * d * d;
        size = qorViewport.w * size * (q > 0.0 ? sqrt(1.0 / q) : 1.0);
    }
    gl_PointSize = clamp(size, uPointSizeRange.x, uPointSizeRange.y);
    gl_Position = qorToGL(clip);
}
)GLSL";

// Two texture stages run in turn, each starting from the clamped result of the one before; the
// first starts from diffuse. Colour operation 1 ends the chain, while alpha operation 1 only keeps
// the previous alpha. In an argument the low four bits choose the source, 32 spreads its alpha
// over all channels and 16 then inverts it: 2 + 32 + 16 = 50 is one minus the texture's alpha. A
// stage without texture samples white, so multiplying by it changes nothing. Specular is added
// after both stages, and fog leaves alpha as it is.
const char* kFixedFragmentBody = R"GLSL(
uniform sampler2D uTex2D0;
uniform samplerCube uTexCube0;
uniform sampler3D uTex3D0;
uniform sampler2D uTex2D1;
uniform samplerCube uTexCube1;
uniform sampler3D uTex3D1;
// A program made for one set of stage states has these as constants instead (FixedVariant).
#ifndef QOR_FIXED_STAGES
uniform ivec2 uTexType;      // -1 none (white), 0 2D, 1 cube, 2 volume
uniform ivec2 uColorOp;
uniform ivec2 uColorArg1;
uniform ivec2 uColorArg2;
uniform ivec2 uAlphaOp;
uniform ivec2 uAlphaArg1;
uniform ivec2 uAlphaArg2;
uniform bool uFlat;
uniform bool uPointSprite;
uniform bool uIsPoints;
uniform bool uSpecularEnable;
#endif
uniform vec4 uTFactor;

in vec4 vDiffuse;
flat in vec4 vDiffuseFlat;
in vec4 vSpecular;
flat in vec4 vSpecularFlat;
in vec4 vTex0;
in vec4 vTex1;
in float qorFogDepthV;

layout(location = 0) out vec4 qorFragColor;

vec4 qorSample(int stage, vec4 coord)
{
    if (uPointSprite && uIsPoints) coord = vec4(gl_PointCoord, 0.0, 1.0);
    int type = stage == 0 ? uTexType.x : uTexType.y;
    if (stage == 0) {
        if (type == 0) return texture(uTex2D0, coord.xy);
        if (type == 1) return texture(uTexCube0, coord.xyz);
        if (type == 2) return texture(uTex3D0, coord.xyz);
    } else {
        if (type == 0) return texture(uTex2D1, coord.xy);
        if (type == 1) return texture(uTexCube1, coord.xyz);
        if (type == 2) return texture(uTex3D1, coord.xyz);
    }
    return vec4(1.0);
}

vec4 qorArg(int a, vec4 diffuse, vec4 current, vec4 tex, vec4 specular)
{
    int which = a & 15;
    vec4 v = current;
    if (which == 0) v = diffuse;
    else if (which == 2) v = tex;
    else if (which == 3) v = uTFactor;
    else if (which == 4) v = specular;
    if ((a & 32) != 0) v = vec4(v.a);
    if ((a & 16) != 0) v = vec4(1.0) - v;
    return v;
}

vec4 qorOp(int op, vec4 a1, vec4 a2, vec4 diffuse, vec4 current, vec4 tex)
{
    switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return 2.0 * a1 * a2;
    case 6: return 4.0 * a1 * a2;
    case 7: return a1 + a2;
    case 8: return a1 + a2 - 0.5;
    case 9: return 2.0 * (a1 + a2 - 0.5);
    case 10: return a1 - a2;
    case 11: return a1 + a2 - a1 * a2;
    case 12: return mix(a2, a1, diffuse.a);
    case 13: return mix(a2, a1, tex.a);
    case 14: return mix(a2, a1, uTFactor.a);
    case 16: return mix(a2, a1, current.a);
    default: return a1;
    }
}

void main()
{
    vec4 diffuse = uFlat ? vDiffuseFlat : vDiffuse;
    vec4 specular = uFlat ? vSpecularFlat : vSpecular;
    vec4 current = diffuse;
    for (int s = 0; s < 2; ++s) {
        int colorOp = s == 0 ? uColorOp.x : uColorOp.y;
        if (colorOp == 1) break;
        vec4 tex = qorSample(s, s == 0 ? vTex0 : vTex1);
        vec4 c1 = qorArg(s == 0 ? uColorArg1.x : uColorArg1.y, diffuse, current, tex, specular);
        vec4 c2 = qorArg(s == 0 ? uColorArg2.x : uColorArg2.y, diffuse, current, tex, specular);
        vec3 rgb = qorOp(colorOp, c1, c2, diffuse, current, tex).rgb;
        int alphaOp = s == 0 ? uAlphaOp.x : uAlphaOp.y;
        float alpha = current.a;
        if (alphaOp != 1) {
            vec4 a1 = qorArg(s == 0 ? uAlphaArg1.x : uAlphaArg1.y, diffuse, current, tex, specular);
            vec4 a2 = qorArg(s == 0 ? uAlphaArg2.x : uAlphaArg2.y, diffuse, current, tex, specular);
            alpha = qorOp(alphaOp, a1, a2, diffuse, current, tex).a;
        }
        current = clamp(vec4(rgb, alpha), 0.0, 1.0);
    }
    if (uSpecularEnable) current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);
#ifndef QOR_ALPHA_FUNC
    if (qorAlphaTest && !qorAlphaPasses(current.a)) discard;
#elif QOR_ALPHA_FUNC != 0
    if (!qorAlphaPassesWith(QOR_ALPHA_FUNC, current.a)) discard;
#endif
#ifndef QOR_FOG_MODE
    qorFragColor = vec4(qorApplyFog(current.rgb, qorFogDepthV), current.a);
#elif QOR_FOG_MODE != 0
    qorFragColor = vec4(qorApplyFogMode(QOR_FOG_MODE, current.rgb, qorFogDepthV), current.a);
#else
    qorFragColor = current;
#endif
}
)GLSL";

// The effect's main must have been renamed to qorUserMain by a macro, which #undef lifts so that
// the real entry point can be defined. Point size is set first, so the effect may override it. Fog
// depth is taken before qorToGL, which changes z; the effect therefore writes gl_Position in the
// game's clip space.
const char* kEffectVertexEpilogue = R"GLSL(
#undef main
out float qorFogDepthV;
void main()
{
    gl_PointSize = qorPointSize;
    qorUserMain();
    qorFogDepthV = qorFogDepthOf(gl_Position);
    gl_Position = qorToGL(gl_Position);
}
)GLSL";

// Declared ahead of the effect's code, which writes its colour to qorFragColor. qorFogDepthV must
// match the output of the vertex epilogue in name and type, or the program does not link.
const char* kEffectFragmentExtra = R"GLSL(
uniform sampler2D qorTexture0;   // the device's texture stage 0
layout(location = 0) out vec4 qorFragColor;
in float qorFogDepthV;
)GLSL";

// The colour starts as opaque white, so channels the effect does not write are still defined.
// Without the QOR_ defines the uniforms decide about alpha test and fog; a define of 0 removes
// that step from the program altogether.
const char* kEffectFragmentEpilogue = R"GLSL(
#undef main
void main()
{
    qorFragColor = vec4(1.0);
    qorUserMain();
#ifndef QOR_ALPHA_FUNC
    if (qorAlphaTest && !qorAlphaPasses(qorFragColor.a)) discard;
#elif QOR_ALPHA_FUNC != 0
    if (!qorAlphaPassesWith(QOR_ALPHA_FUNC, qorFragColor.a)) discard;
#endif
#ifndef QOR_FOG_MODE
    qorFragColor.rgb = qorApplyFog(qorFragColor.rgb, qorFogDepthV);
#elif QOR_FOG_MODE != 0
    qorFragColor.rgb = qorApplyFogMode(QOR_FOG_MODE, qorFragColor.rgb, qorFogDepthV);
#endif
}
)GLSL";

// GLSL wants this before everything but blanks and comments. It must stay exactly one line ending
// in a newline: FragmentVariant splits at the first newline, and FixedFunctionFragmentVariant
// inserts at this string's length.
const char* kVersion = "#version 330 core\n";

}  // namespace

std::string FixedFunctionVertex()
{
    return std::string(kVersion) + kCommonUniforms + kVertexHelpers + kFixedVertexBody;
}

std::string FixedFunctionFragment()
{
    return std::string(kVersion) + kCommonUniforms + kFragmentHelpers + kFixedFragmentBody;
}

// Has no main of its own; the effect's code and then EffectVertexEpilogue must follow it.
std::string EffectVertexPrelude()
{
    return std::string(kVersion) + kCommonUniforms + kVertexHelpers;
}

std::string EffectVertexEpilogue()
{
    return kEffectVertexEpilogue;
}

std::string EffectFragmentPrelude()
{
    return std::string(kVersion) + kCommonUniforms + kFragmentHelpers + kEffectFragmentExtra;
}

std::string EffectFragmentEpilogue()
{
    return kEffectFragmentEpilogue;
}

// Fixes the alpha function and fog mode of any fragment source made here that starts with the
// version line. With 5 and 3 the program keeps only "greater" and linear fog and no longer looks
// at those uniforms; 0 stands for no alpha test or no fog.
std::string FragmentVariant(const std::string& source, uint32_t alphaFunc, uint32_t fogMode)
{
    const size_t line = source.find('\n');
    // Without a line end there is no place after the version line, so the source comes back
    // unchanged.
    if (line == std::string::npos) return source;
    // The defines have to come after #version and before the #ifndef tests in the body, so they go
    // right between the two.
    return source.substr(0, line + 1) + "#define QOR_ALPHA_FUNC " + std::to_string(alphaFunc) + "\n#define QOR_FOG_MODE " +
           std::to_string(fogMode) + "\n" + source.substr(line + 1);
}

// Replaces the stage uniforms by macros of the same names, so the shader body reads the same in
// both forms. QOR_FIXED_STAGES must go with them: it hides the uniform declarations, which the
// macros would otherwise turn into invalid code. The texture factor stays a uniform.
std::string FixedFunctionFragmentVariant(const FixedStages& k)
{
    // For uColorOp and {4, 1} this gives "#define uColorOp ivec2(4, 1)", so that uColorOp.x in the
    // body still reads as 4.
    auto pair = [](const char* name, const int32_t (&v)[2]) {
        return std::string("#define ") + name + " ivec2(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ")\n";
    };
    auto flag = [](const char* name, bool v) { return std::string("#define ") + name + (v ? " true\n" : " false\n"); };
    const std::string defines = std::string("#define QOR_FIXED_STAGES\n") + pair("uTexType", k.texType) +
                                pair("uColorOp", k.colorOp) + pair("uColorArg1", k.colorArg1) +
                                pair("uColorArg2", k.colorArg2) + pair("uAlphaOp", k.alphaOp) +
                                pair("uAlphaArg1", k.alphaArg1) + pair("uAlphaArg2", k.alphaArg2) +
                                flag("uFlat", k.flat) + flag("uPointSprite", k.pointSprite) +
                                flag("uIsPoints", k.isPoints) + flag("uSpecularEnable", k.specularEnable);
    // FragmentVariant leaves the version line in place, so its length is still the right position;
    // the stage defines land ahead of the alpha and fog ones.
    return FragmentVariant(FixedFunctionFragment(), k.alphaFunc, k.fogMode).insert(
        std::string(kVersion).size(), defines);
}

}  // namespace platform::gfx::shader
