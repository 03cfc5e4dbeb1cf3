#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Types.h"

// The text of an effect file, parsed (data/Effects/EFFECT-FORMAT.txt describes it): parameters,
// GLSL blocks and techniques of passes. Parsing checks the file's own structure; the GLSL inside
// is checked when the effect is built on a device.
namespace platform::gfx {

enum class ParamType : int {
    Float,
    Float2,
    Float3,
    Float4,
    Float4x4,
    Int,
    Bool,
    Texture2D,
    TextureCube,
    Texture3D,
};

bool IsTextureParam(ParamType type);
// Number of floats a value of the type holds (0 for int, bool and textures).
int FloatCount(ParamType type);
// The GLSL type that declares it ("vec4", "sampler2D", ...).
const char* GlslTypeOf(ParamType type);

struct ParamDecl {
    std::string name;
    ParamType type = ParamType::Float;
    bool shared = false;
    float floats[16] = {};  // initial value
    int32_t integer = 0;    // initial int or bool
    bool hasInit = false;
    // Sampler states of a texture parameter (the SamplerState values).
    uint32_t sampler[kSamplerStateCount] = {};
    int line = 0;
};

enum class GlslStage { Common, Vertex, Fragment };

struct GlslBlock {
    GlslStage stage = GlslStage::Common;
    std::string name;
    std::string code;
    int firstLine = 0;  // file line of the first code line
};

struct PassDecl {
    std::string name;
    std::string vertexShader;    // empty: the built-in pipeline
    std::string fragmentShader;
    std::vector<std::pair<RenderState, uint32_t>> renderStates;
    struct StageValue {
        int stage;
        int state;
        uint32_t value;
    };
    std::vector<StageValue> samplerStates;       // state = SamplerState
    std::vector<StageValue> textureStageStates;  // state = TextureStageState
    struct StageTexture {
        int stage;
        std::string param;
    };
    std::vector<StageTexture> textures;
    int line = 0;
};

struct TechniqueDecl {
    std::string name;
    std::vector<PassDecl> passes;
    int line = 0;
};

struct EffectDecl {
    std::vector<ParamDecl> params;
    std::vector<GlslBlock> blocks;
    std::vector<TechniqueDecl> techniques;
};

// Parses the text. False with "name(line): what" messages in errors for anything malformed:
// unknown words, a state value of the wrong kind, a pass naming a shader block that does not
// exist or giving only one of its two shaders, a texture stage naming a parameter that is not a
// texture, two parameters or blocks of one name, an unterminated block.
bool ParseEffect(std::string_view text, std::string_view fileName, EffectDecl& out, std::string& errors);

// The default sampler states of an effect's texture parameter: linear filtering with linear mip
// levels, wrapping.
void DefaultEffectSampler(uint32_t states[kSamplerStateCount]);

}  // namespace platform::gfx
