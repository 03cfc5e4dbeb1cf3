#pragma once

#include <cstdint>
#include <string>
#include <compare>

// GLSL text of the graphics layer: the built-in program that stands in for the fixed-function
// pipeline, and the pieces wrapped around every effect's own shaders so that they see the game's
// conventions (row-vector matrices, clip depth 0..1, pixel centres on whole coordinates) and get
// the device's alpha test and fog after their own work, as the game's effects always did.
namespace platform::gfx::shader {

// Attribute locations of the vertex elements.
constexpr int kAttrPosition = 0;
constexpr int kAttrNormal = 1;
constexpr int kAttrDiffuse = 2;
constexpr int kAttrSpecular = 3;
constexpr int kAttrPointSize = 4;
constexpr int kAttrTexCoord0 = 5;  // sets 0..3 at 5..8
constexpr int kAttrTexCoordSets = 4;

// Texture units: the built-in program reads stage s of type t (0 2D, 1 cube, 2 volume) on unit
// 3 s + t; effects read the device's stage-0 texture ("qorTexture0") on unit 0 and their own
// texture parameters from kFirstEffectUnit on.
constexpr int kFixedStages = 2;
constexpr int kFirstEffectUnit = 8;

std::string FixedFunctionVertex();
std::string FixedFunctionFragment();

// An effect's vertex shader: the prelude, then the file's GLSL (whose main becomes
// qorUserMain through a macro), then the epilogue with the real main.
std::string EffectVertexPrelude();
std::string EffectVertexEpilogue();
std::string EffectFragmentPrelude();
std::string EffectFragmentEpilogue();

// An effect's whole fragment source made for one alpha test and one fog of the device: the
// comparison (0 none, else the compare function) and the fog mode (0 none) are fixed in the
// code instead of read from uniforms. A software rasteriser runs every branch of a uniform
// test for each pixel; the fixed program runs only its own.
std::string FragmentVariant(const std::string& source, uint32_t alphaFunc, uint32_t fogMode);
// The stage states that the built-in fragment program reads, and that program made for one set
// of them (with the alpha test and fog fixed too).
struct FixedStages {
    int32_t texType[2] = {-1, -1};
    int32_t colorOp[2] = {};
    int32_t colorArg1[2] = {};
    int32_t colorArg2[2] = {};
    int32_t alphaOp[2] = {};
    int32_t alphaArg1[2] = {};
    int32_t alphaArg2[2] = {};
    bool flat = false;
    bool pointSprite = false;
    bool isPoints = false;
    bool specularEnable = false;
    uint32_t alphaFunc = 0;
    uint32_t fogMode = 0;
    auto operator<=>(const FixedStages&) const = default;
};
std::string FixedFunctionFragmentVariant(const FixedStages& stages);

// How many of them a pass can have, and which one a device state asks for.
constexpr uint32_t kFragmentVariants = 9 * 4;
constexpr uint32_t FragmentVariantIndex(uint32_t alphaFunc, uint32_t fogMode) { return alphaFunc * 4 + fogMode; }

}  // namespace platform::gfx::shader
