/*
 * Turns the text of an effect file into an EffectDecl in three steps, driven by ParseEffect. A
 * line scan first lifts out the GLSL blocks and leaves blank lines in their place. The Parser then
 * reads the rest through the Lexer, one token ahead, and turns state names into numbers with the
 * tables. Last, the shader and texture names used by passes are checked against what was declared.
 * A syntax error travels as a thrown ParseError, which ParseEffect catches and turns into text.
 * The result is plain data, and no device is needed to produce it.
 */
#include "platform/gfx/EffectFile.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace platform::gfx {

// Decides three rules of the format: a parameter of these types takes no initial value, is alone
// in taking a block of sampler states, and is the sole kind a pass may name in Texture[n].
bool IsTextureParam(ParamType type)
{
    return type == ParamType::Texture2D || type == ParamType::TextureCube || type == ParamType::Texture3D;
}

// Number of entries of ParamDecl::floats that a type uses. Int, Bool and the texture types give 0
// because their values are not kept as floats, so ParseParam handles those types before it asks
// for a count.
int FloatCount(ParamType type)
{
    switch (type) {
    case ParamType::Float: return 1;
    case ParamType::Float2: return 2;
    case ParamType::Float3: return 3;
    case ParamType::Float4: return 4;
    case ParamType::Float4x4: return 16;
    default: return 0;
    }
}

// The switch lists its types without a default, and the return after it covers a value that
// matches none of them. A new ParamType needs a case here, or it would be declared as a float in
// GLSL.
const char* GlslTypeOf(ParamType type)
{
    switch (type) {
    case ParamType::Float: return "float";
    case ParamType::Float2: return "vec2";
    case ParamType::Float3: return "vec3";
    case ParamType::Float4: return "vec4";
    case ParamType::Float4x4: return "mat4";
    case ParamType::Int: return "int";
    case ParamType::Bool: return "bool";
    case ParamType::Texture2D: return "sampler2D";
    case ParamType::TextureCube: return "samplerCube";
    case ParamType::Texture3D: return "sampler3D";
    }
    return "float";
}

// Fills the caller's array, which must have room for kSamplerStateCount entries since the
// parameter is really a pointer. ParseParam calls it before it reads a sampler block, so a state
// the block leaves out keeps the value given here.
void DefaultEffectSampler(uint32_t s[kSamplerStateCount])
{
    s[int(SamplerState::AddressU)] = kAddressWrap;
    s[int(SamplerState::AddressV)] = kAddressWrap;
    s[int(SamplerState::AddressW)] = kAddressWrap;
    s[int(SamplerState::BorderColor)] = 0;
    s[int(SamplerState::MagFilter)] = kFilterLinear;
    s[int(SamplerState::MinFilter)] = kFilterLinear;
    s[int(SamplerState::MipFilter)] = kFilterLinear;
    // The bias is a float state stored as its bits, as ValueKind::Float shows in the sampler
    // table. Zero has the same bits as an integer and as a float, so no conversion is needed.
    s[int(SamplerState::MipLodBias)] = 0;
    s[int(SamplerState::MaxMipLevel)] = 0;
    s[int(SamplerState::MaxAnisotropy)] = 1;
}

namespace {

// ---- Value vocabularies.

enum class ValueKind { Bool, Number, Float, Compare, Blend, BlendOp, Cull, Fill, Shade, Fog, StencilOp, MaterialSource,
                       Address, Filter, TextureOp, TextureArg };

// A word of the file and the number it stands for. Each table of these is one vocabulary, picked
// by ValueKind in ParseValue. Words are matched without regard to case, so two rows of one table
// must differ by more than case.
struct Named {
    const char* name;
    uint32_t value;
};

const Named kCompare[] = {{"Never", kCmpNever}, {"Less", kCmpLess}, {"Equal", kCmpEqual},
                          {"LessEqual", kCmpLessEqual}, {"Greater", kCmpGreater}, {"NotEqual", kCmpNotEqual},
                          {"GreaterEqual", kCmpGreaterEqual}, {"Always", kCmpAlways}};
// The same word may stand in several vocabularies with unrelated numbers: Zero is also a stencil
// operation, and None is a cull mode, a fog mode and a filter. This is why the state being set has
// to choose the table before the word is looked up.
const Named kBlend[] = {{"Zero", kBlendZero}, {"One", kBlendOne}, {"SrcColor", kBlendSrcColor},
                        {"InvSrcColor", kBlendInvSrcColor}, {"SrcAlpha", kBlendSrcAlpha},
                        {"InvSrcAlpha", kBlendInvSrcAlpha}, {"DestAlpha", kBlendDestAlpha},
                        {"InvDestAlpha", kBlendInvDestAlpha}, {"DestColor", kBlendDestColor},
                        {"InvDestColor", kBlendInvDestColor}, {"SrcAlphaSat", kBlendSrcAlphaSat},
                        {"BlendFactor", kBlendFactorConst}, {"InvBlendFactor", kBlendInvFactorConst}};
const Named kBlendOp[] = {{"Add", kBlendOpAdd}, {"Subtract", kBlendOpSubtract}, {"RevSubtract", kBlendOpRevSubtract},
                          {"Min", kBlendOpMin}, {"Max", kBlendOpMax}};
const Named kCull[] = {{"None", kCullNone}, {"CW", kCullClockwise}, {"CCW", kCullCounterClockwise}};
const Named kFill[] = {{"Point", kFillPoint}, {"Wireframe", kFillWireframe}, {"Solid", kFillSolid}};
const Named kShade[] = {{"Flat", kShadeFlat}, {"Gouraud", kShadeGouraud}};
const Named kFog[] = {{"None", kFogNone}, {"Exp", kFogExp}, {"Exp2", kFogExp2}, {"Linear", kFogLinear}};
const Named kStencilOp[] = {{"Keep", kStencilKeep}, {"Zero", kStencilZero}, {"Replace", kStencilReplace},
                            {"IncrSat", kStencilIncrSat}, {"DecrSat", kStencilDecrSat}, {"Invert", kStencilInvert},
                            {"Incr", kStencilIncr}, {"Decr", kStencilDecr}};
const Named kMaterialSource[] = {{"Material", kMaterialSourceMaterial}, {"Color1", kMaterialSourceColor1},
                                 {"Color2", kMaterialSourceColor2}};
const Named kAddress[] = {{"Wrap", kAddressWrap}, {"Mirror", kAddressMirror}, {"Clamp", kAddressClamp},
                          {"Border", kAddressBorder}, {"MirrorOnce", kAddressMirrorOnce}};
const Named kFilter[] = {{"None", kFilterNone}, {"Point", kFilterPoint}, {"Linear", kFilterLinear},
                         {"Anisotropic", kFilterAnisotropic}};
const Named kTextureOp[] = {{"Disable", kTopDisable}, {"SelectArg1", kTopSelectArg1}, {"SelectArg2", kTopSelectArg2},
                            {"Modulate", kTopModulate}, {"Modulate2x", kTopModulate2x},
                            {"Modulate4x", kTopModulate4x}, {"Add", kTopAdd}, {"AddSigned", kTopAddSigned},
                            {"AddSigned2x", kTopAddSigned2x}, {"Subtract", kTopSubtract}, {"AddSmooth", kTopAddSmooth},
                            {"BlendDiffuseAlpha", kTopBlendDiffuseAlpha},
                            {"BlendTextureAlpha", kTopBlendTextureAlpha}, {"BlendFactorAlpha", kTopBlendFactorAlpha},
                            {"BlendCurrentAlpha", kTopBlendCurrentAlpha}};
const Named kTextureArg[] = {{"Diffuse", kTaDiffuse}, {"Current", kTaCurrent}, {"Texture", kTaTexture},
                             {"TFactor", kTaTFactor}, {"Specular", kTaSpecular}};

// Links a state name to the device state it sets and to the kind of value it takes. ParsePass
// finds the row by name and hands its kind to ParseValue.
struct RenderStateInfo {
    const char* name;
    RenderState state;
    ValueKind kind;
};

// A render state can be written in a pass only if it has a row here. The kind matters as much as
// the state: FogStart as Float stores the bits of the float, while the same text read as Number
// would be cut to a whole number.
const RenderStateInfo kRenderStates[] = {
    {"ZEnable", RenderState::ZEnable, ValueKind::Bool},
    {"ZWriteEnable", RenderState::ZWriteEnable, ValueKind::Bool},
    {"ZFunc", RenderState::ZFunc, ValueKind::Compare},
    {"AlphaTestEnable", RenderState::AlphaTestEnable, ValueKind::Bool},
    {"AlphaRef", RenderState::AlphaRef, ValueKind::Number},
    {"AlphaFunc", RenderState::AlphaFunc, ValueKind::Compare},
    {"AlphaBlendEnable", RenderState::AlphaBlendEnable, ValueKind::Bool},
    {"SrcBlend", RenderState::SrcBlend, ValueKind::Blend},
    {"DestBlend", RenderState::DestBlend, ValueKind::Blend},
    {"BlendOp", RenderState::BlendOp, ValueKind::BlendOp},
    {"BlendFactor", RenderState::BlendFactor, ValueKind::Number},
    {"CullMode", RenderState::CullMode, ValueKind::Cull},
    {"FillMode", RenderState::FillMode, ValueKind::Fill},
    {"ShadeMode", RenderState::ShadeMode, ValueKind::Shade},
    {"Lighting", RenderState::Lighting, ValueKind::Bool},
    {"Ambient", RenderState::Ambient, ValueKind::Number},
    {"SpecularEnable", RenderState::SpecularEnable, ValueKind::Bool},
    {"ColorVertex", RenderState::ColorVertex, ValueKind::Bool},
    {"DiffuseMaterialSource", RenderState::DiffuseMaterialSource, ValueKind::MaterialSource},
    {"SpecularMaterialSource", RenderState::SpecularMaterialSource, ValueKind::MaterialSource},
    {"AmbientMaterialSource", RenderState::AmbientMaterialSource, ValueKind::MaterialSource},
    {"EmissiveMaterialSource", RenderState::EmissiveMaterialSource, ValueKind::MaterialSource},
    {"NormalizeNormals", RenderState::NormalizeNormals, ValueKind::Bool},
    {"FogEnable", RenderState::FogEnable, ValueKind::Bool},
    {"FogColor", RenderState::FogColor, ValueKind::Number},
    {"FogTableMode", RenderState::FogTableMode, ValueKind::Fog},
    {"FogVertexMode", RenderState::FogVertexMode, ValueKind::Fog},
    {"FogStart", RenderState::FogStart, ValueKind::Float},
    {"FogEnd", RenderState::FogEnd, ValueKind::Float},
    {"FogDensity", RenderState::FogDensity, ValueKind::Float},
    {"RangeFogEnable", RenderState::RangeFogEnable, ValueKind::Bool},
    {"StencilEnable", RenderState::StencilEnable, ValueKind::Bool},
    {"StencilFunc", RenderState::StencilFunc, ValueKind::Compare},
    {"StencilRef", RenderState::StencilRef, ValueKind::Number},
    {"StencilMask", RenderState::StencilMask, ValueKind::Number},
    {"StencilWriteMask", RenderState::StencilWriteMask, ValueKind::Number},
    {"StencilFail", RenderState::StencilFail, ValueKind::StencilOp},
    {"StencilZFail", RenderState::StencilZFail, ValueKind::StencilOp},
    {"StencilPass", RenderState::StencilPass, ValueKind::StencilOp},
    {"TwoSidedStencilMode", RenderState::TwoSidedStencilMode, ValueKind::Bool},
    {"CcwStencilFunc", RenderState::CcwStencilFunc, ValueKind::Compare},
    {"CcwStencilFail", RenderState::CcwStencilFail, ValueKind::StencilOp},
    {"CcwStencilZFail", RenderState::CcwStencilZFail, ValueKind::StencilOp},
    {"CcwStencilPass", RenderState::CcwStencilPass, ValueKind::StencilOp},
    {"ColorWriteEnable", RenderState::ColorWriteEnable, ValueKind::Number},
    {"TextureFactor", RenderState::TextureFactor, ValueKind::Number},
    {"PointSize", RenderState::PointSize, ValueKind::Float},
    {"PointSizeMin", RenderState::PointSizeMin, ValueKind::Float},
    {"PointSizeMax", RenderState::PointSizeMax, ValueKind::Float},
    {"PointSpriteEnable", RenderState::PointSpriteEnable, ValueKind::Bool},
    {"PointScaleEnable", RenderState::PointScaleEnable, ValueKind::Bool},
    {"PointScaleA", RenderState::PointScaleA, ValueKind::Float},
    {"PointScaleB", RenderState::PointScaleB, ValueKind::Float},
    {"PointScaleC", RenderState::PointScaleC, ValueKind::Float},
    {"DepthBias", RenderState::DepthBias, ValueKind::Float},
    {"SlopeScaleDepthBias", RenderState::SlopeScaleDepthBias, ValueKind::Float},
    {"ScissorTestEnable", RenderState::ScissorTestEnable, ValueKind::Bool},
};

// Like RenderStateInfo, but for states that belong to a texture stage. The state is a plain int so
// that the sampler states and the texture stage states, which are two enumerations, can share this
// type.
struct StageStateInfo {
    const char* name;
    int state;
    ValueKind kind;
};

// Used in two places: for the block of a texture parameter, where the state indexes
// ParamDecl::sampler, and for a pass, where the name is followed by a stage index such as
// AddressU[1]. A row added here is accepted in both.
const StageStateInfo kSamplerStates[] = {
    {"AddressU", int(SamplerState::AddressU), ValueKind::Address},
    {"AddressV", int(SamplerState::AddressV), ValueKind::Address},
    {"AddressW", int(SamplerState::AddressW), ValueKind::Address},
    {"BorderColor", int(SamplerState::BorderColor), ValueKind::Number},
    {"MagFilter", int(SamplerState::MagFilter), ValueKind::Filter},
    {"MinFilter", int(SamplerState::MinFilter), ValueKind::Filter},
    {"MipFilter", int(SamplerState::MipFilter), ValueKind::Filter},
    {"MipLodBias", int(SamplerState::MipLodBias), ValueKind::Float},
    {"MaxMipLevel", int(SamplerState::MaxMipLevel), ValueKind::Number},
    {"MaxAnisotropy", int(SamplerState::MaxAnisotropy), ValueKind::Number},
};

// These names are accepted in a pass alone, always with a stage index. ParsePass searches the
// sampler table first, so a name must not appear in both.
const StageStateInfo kStageStates[] = {
    {"ColorOp", int(TextureStageState::ColorOp), ValueKind::TextureOp},
    {"ColorArg1", int(TextureStageState::ColorArg1), ValueKind::TextureArg},
    {"ColorArg2", int(TextureStageState::ColorArg2), ValueKind::TextureArg},
    {"AlphaOp", int(TextureStageState::AlphaOp), ValueKind::TextureOp},
    {"AlphaArg1", int(TextureStageState::AlphaArg1), ValueKind::TextureArg},
    {"AlphaArg2", int(TextureStageState::AlphaArg2), ValueKind::TextureArg},
    {"TexCoordIndex", int(TextureStageState::TexCoordIndex), ValueKind::Number},
};

// The casts to unsigned char are required: std::tolower is undefined for a negative value other
// than EOF, and a plain char above 127 can be negative.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Linear search in any table whose rows have a name member; the array size is deduced from the
// argument. Returns the first match, or null when there is none. The pointer leads into the static
// table, so it stays valid for the whole run.
template <typename T, size_t N>
const T* FindNamed(const T (&table)[N], std::string_view name)
{
    for (const T& t : table)
        if (EqualNoCase(t.name, name)) return &t;
    return nullptr;
}

// ---- Tokens.

enum class Tok { End, Word, Number, Punct };

// The text is kept as the file writes it, so messages can quote it. For End it is empty, which is
// why Describe treats that kind apart. The line is the one the token starts on.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    int line = 0;
};

// Cuts the text into words, numbers and single punctuation characters. It holds a view and not a
// copy, so the text must outlive it. Once the end is reached, each further call returns an End
// token again.
class Lexer {
public:
    Lexer(std::string_view text) : m_text(text) {}

    Token Next()
    {
        SkipSpaceAndComments();
        Token t;
        // Taken after the skip, since spaces and comments may have moved on to a later line.
        t.line = m_line;
        if (m_pos >= m_text.size()) return t;
        const char c = m_text[m_pos];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = m_pos;
            while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
                ++m_pos;
            t.kind = Tok::Word;
            t.text = std::string(m_text.substr(start, m_pos - start));
            return t;
        }
        // A sign or a dot starts a number only when a digit or a dot follows, so -1, .5 and -.5
        // are numbers while a lone minus is punctuation. The size test comes first so that the
        // look at the next character stays inside the text.
        if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '+' || c == '.') && m_pos + 1 < m_text.size() &&
                                                            (std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1])) ||
                                                             m_text[m_pos + 1] == '.'))) {
            size_t start = m_pos++;
            // Takes letters too, so that hex digits, exponents and an f suffix stay in the token;
            // whether the whole is a number is left to TakeNumber. A sign continues the token only
            // right after an e: 1e-3 is one token, but 1-3 gives 1 and then -3.
            while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.' ||
                                             ((m_text[m_pos] == '-' || m_text[m_pos] == '+') &&
                                              (m_text[m_pos - 1] == 'e' || m_text[m_pos - 1] == 'E'))))
                ++m_pos;
            t.kind = Tok::Number;
            t.text = std::string(m_text.substr(start, m_pos - start));
            return t;
        }
        t.kind = Tok::Punct;
        t.text = std::string(1, c);
        ++m_pos;
        return t;
    }

private:
    // Loops until a character that starts a token, since comments and spaces can follow each other
    // in any order. Both the plain newline and those inside block comments raise m_line, or later
    // messages would name a line too early.
    void SkipSpaceAndComments()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '*') {
                m_pos += 2;
                // Stops at the closing pair, or one character before the end when the comment is
                // never closed. In that case the std::min below puts m_pos exactly at the end, so
                // an unclosed comment reaches to the end of the text and Next then gives End.
                while (m_pos + 1 < m_text.size() && !(m_text[m_pos] == '*' && m_text[m_pos + 1] == '/')) {
                    if (m_text[m_pos] == '\n') ++m_line;
                    ++m_pos;
                }
                m_pos = std::min(m_text.size(), m_pos + 2);
            } else {
                return;
            }
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
};

// Thrown at the first syntax error and caught in ParseEffect, which adds the file name. The line
// is carried along because the parser may already have moved past the token at fault.
struct ParseError {
    int line;
    std::string message;
};

// Recursive descent over the declarations with one token of lookahead: m_tok is the next token not
// yet consumed. Each parse method starts with m_tok on its first token and leaves it on the one
// after its last. An error ends the parse by an exception, so what was already added to the output
// stays there.
class Parser {
public:
    // The first Advance loads the lookahead, so Run and the tests on m_tok can work at once. It
    // relies on m_lexer being constructed by then, which the initializer list ensures.
    Parser(std::string_view text, EffectDecl& out) : m_lexer(text), m_out(out) { Advance(); }

    void Run()
    {
        // Parameters and techniques may come in any order. Each turn consumes at least one token
        // or throws, so the loop ends.
        while (m_tok.kind != Tok::End) {
            if (IsWord("technique")) ParseTechnique();
            else ParseParam();
        }
    }

private:
    void Advance() { m_tok = m_lexer.Next(); }
    // Keywords are matched without regard to case, so Technique and TECHNIQUE both work. The names
    // a file declares are compared exactly.
    bool IsWord(const char* w) const { return m_tok.kind == Tok::Word && EqualNoCase(m_tok.text, w); }
    bool IsPunct(char c) const { return m_tok.kind == Tok::Punct && m_tok.text[0] == c; }
    // Reports the line of the current token. Where that token has already been consumed, the code
    // throws a ParseError with a saved line instead.
    [[noreturn]] void Fail(const std::string& message) const { throw ParseError{m_tok.line, message}; }
    std::string Describe() const { return m_tok.kind == Tok::End ? std::string("the end of the file") : "'" + m_tok.text + "'"; }
    void Expect(char c)
    {
        if (!IsPunct(c)) Fail(std::string("expected '") + c + "' but found " + Describe());
        Advance();
    }
    std::string ExpectWord(const char* what)
    {
        if (m_tok.kind != Tok::Word) Fail(std::string("expected ") + what + " but found " + Describe());
        std::string w = m_tok.text;
        Advance();
        return w;
    }
    // A number as the file writes it, with its text and line for messages about its value.
    struct Number {
        double value;
        std::string text;
        int line;
    };

    // Converts a number token and returns it with its text and line, since Advance replaces m_tok
    // and a range error found later must still name this number.
    Number TakeNumber()
    {
        if (m_tok.kind != Tok::Number) Fail("expected a number but found " + Describe());
        std::string text = m_tok.text;
        // Drops the suffix of a float such as 1.5f, which strtod would not consume. A hex number
        // is left alone because its last f is a digit: 0xFF must stay 255.
        if (!text.empty() && (text.back() == 'f' || text.back() == 'F') && text.find("0x") == std::string::npos &&
            text.find("0X") == std::string::npos)
            text.pop_back();
        char* end = nullptr;
        double v;
        if (text.find("0x") != std::string::npos || text.find("0X") != std::string::npos)
            v = double(std::strtoll(text.c_str(), &end, 16));
        else
            v = std::strtod(text.c_str(), &end);
        // The conversion must use up the whole text, so 12abc and 1.2.3 are refused and not read
        // as 12 and 1.2. This runs before Advance, while m_tok still holds the number to quote.
        if (!end || *end != '\0') Fail("'" + m_tok.text + "' is not a number");
        Number n{v, m_tok.text, m_tok.line};
        Advance();
        return n;
    }

    double ExpectNumber() { return TakeNumber().value; }

    // Integers and floats are only converted from a number that fits them: a value such as 2E22
    // for a state or 1e10 for an int is refused here.
    int64_t ExpectWhole(double low, double high, const std::string& what)
    {
        const Number n = TakeNumber();
        // The fraction is dropped before the test, so 2.9 gives 2 and -0.5 gives 0. The condition
        // is written as a negated "inside" test so that a value that is not a number would fail it
        // as well. The cast follows the test because converting a double that does not fit is
        // undefined.
        const double whole = std::trunc(n.value);
        if (!(whole >= low && whole <= high)) throw ParseError{n.line, "'" + n.text + "' is out of range for " + what};
        return int64_t(whole);
    }

    // A state value: a 32-bit pattern, written unsigned (colours such as 0xFF808080) or signed.
    uint32_t ExpectStateNumber(const std::string& state)
    {
        // The conversion from int64_t keeps the low 32 bits, so -1 becomes 0xFFFFFFFF and
        // 0xFF808080 stays as it is. Both bounds are exact as doubles.
        return uint32_t(ExpectWhole(double(INT32_MIN), double(UINT32_MAX), state));
    }

    float ExpectFloat(const std::string& what)
    {
        const Number n = TakeNumber();
        // Tested as a double, before the narrowing. A text such as 1e400 becomes infinity in
        // strtod and is refused here too.
        if (!(std::fabs(n.value) <= double(FLT_MAX))) throw ParseError{n.line, "'" + n.text + "' is out of range for " + what};
        return float(n.value);
    }

    // Reads [shared] type name [= value] [{ sampler states }] ; and adds one ParamDecl. The
    // defaults are set before the optional parts are read, so those parts only replace what they
    // mention.
    void ParseParam()
    {
        ParamDecl p;
        p.line = m_tok.line;
        if (IsWord("shared")) {
            p.shared = true;
            Advance();
        }
        const std::string type = ExpectWord("a parameter type or 'technique'");
        static const std::pair<const char*, ParamType> kTypes[] = {
            {"float", ParamType::Float},         {"float2", ParamType::Float2},
            {"float3", ParamType::Float3},       {"float4", ParamType::Float4},
            {"float4x4", ParamType::Float4x4},   {"int", ParamType::Int},
            {"bool", ParamType::Bool},           {"texture2D", ParamType::Texture2D},
            {"texture", ParamType::Texture2D},   {"textureCube", ParamType::TextureCube},
            {"texture3D", ParamType::Texture3D},
        };
        bool known = false;
        // Type names ignore case, and texture is another spelling of texture2D. The loop runs on
        // after a match, which is harmless because no two rows have the same name.
        for (const auto& [name, t] : kTypes)
            if (EqualNoCase(type, name)) {
                p.type = t;
                known = true;
            }
        if (!known) Fail("unknown parameter type '" + type + "'");
        p.name = ExpectWord("a parameter name");
        // A test of the first characters, with case: gl_Scale and qorScale are refused, Scale
        // passes. GLSL itself reserves the gl_ prefix.
        if (p.name.rfind("qor", 0) == 0 || p.name.rfind("gl_", 0) == 0)
            Fail("the parameter name '" + p.name + "' is reserved");
        // An exact comparison, so Tint and tint are two parameters, just as they are two
        // identifiers in GLSL.
        for (const ParamDecl& other : m_out.params)
            if (other.name == p.name) Fail("the parameter '" + p.name + "' is declared twice");
        if (p.type == ParamType::Float4x4) {
            // Entries 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, whether it is stored by
            // rows or by columns.
            for (int i = 0; i < 16; ++i) p.floats[i] = (i % 5 == 0) ? 1.0f : 0.0f;  // the identity
        }
        DefaultEffectSampler(p.sampler);
        if (IsPunct('=')) {
            Advance();
            if (IsTextureParam(p.type)) Fail("a texture parameter has no initial value");
            p.hasInit = true;
            if (p.type == ParamType::Bool) {
                p.integer = ParseBool() ? 1 : 0;
            } else if (p.type == ParamType::Int) {
                p.integer = int32_t(ExpectWhole(double(INT32_MIN), double(INT32_MAX), "an int"));
            } else {
                // Only the float types reach this branch, so n is 1 to 4 or 16. A braced list must
                // have exactly n numbers: a missing one fails at the comma, an extra one at the
                // closing brace.
                const int n = FloatCount(p.type);
                if (IsPunct('{')) {
                    Advance();
                    for (int i = 0; i < n; ++i) {
                        if (i) Expect(',');
                        p.floats[i] = ExpectFloat("a float");
                    }
                    Expect('}');
                } else {
                    // One number fills every component.
                    const float v = ExpectFloat("a float");
                    // For a matrix this fills all 16 entries and not just the diagonal, so
                    // float4x4 m = 2 is not a scaling matrix.
                    for (int i = 0; i < n; ++i) p.floats[i] = v;
                }
            }
        }
        // For a float type the braces of its initial value are already consumed, so a brace at
        // this point can only open sampler states.
        if (IsPunct('{')) {
            if (!IsTextureParam(p.type)) Fail("only a texture parameter has sampler states");
            Advance();
            // At the end of the text the token is not a closing brace, so ExpectWord throws and
            // the loop cannot run forever. The loops over techniques and passes end in the same
            // way. An empty block is allowed, and a state given twice keeps its last value.
            while (!IsPunct('}')) {
                const std::string name = ExpectWord("a sampler state");
                const StageStateInfo* info = FindNamed(kSamplerStates, name);
                if (!info) Fail("unknown sampler state '" + name + "'");
                Expect('=');
                p.sampler[info->state] = ParseValue(info->kind, name);
                Expect(';');
            }
            Advance();
        }
        Expect(';');
        m_out.params.push_back(p);
    }

    // Besides true and false, a number is accepted and is true when it is not zero, so 0.5 is
    // true. Another word fails in TakeNumber.
    bool ParseBool()
    {
        if (IsWord("true")) {
            Advance();
            return true;
        }
        if (IsWord("false")) {
            Advance();
            return false;
        }
        return ExpectNumber() != 0.0;
    }

    // Reads one value of the given kind and returns it as the 32-bit pattern stored for a state.
    // The state name serves the messages alone.
    uint32_t ParseValue(ValueKind kind, const std::string& state)
    {
        // A named state may also be given as a number, which is taken as written and not compared
        // with the table. The lambda has no return after Fail because Fail never returns.
        auto named = [&](auto& table) -> uint32_t {
            if (m_tok.kind == Tok::Number) return ExpectStateNumber(state);
            const std::string w = ExpectWord("a value");
            if (const Named* n = FindNamed(table, w)) return n->value;
            Fail("'" + w + "' is not a value of " + state);
        };
        switch (kind) {
        case ValueKind::Bool: return ParseBool() ? 1u : 0u;
        case ValueKind::Number: return ExpectStateNumber(state);
        // A float state shares the 32-bit slot of the others, so its bits are stored and not its
        // rounded value.
        case ValueKind::Float: return FloatBits(ExpectFloat(state));
        case ValueKind::Compare: return named(kCompare);
        case ValueKind::Blend: return named(kBlend);
        case ValueKind::BlendOp: return named(kBlendOp);
        case ValueKind::Cull: return named(kCull);
        case ValueKind::Fill: return named(kFill);
        case ValueKind::Shade: return named(kShade);
        case ValueKind::Fog: return named(kFog);
        case ValueKind::StencilOp: return named(kStencilOp);
        case ValueKind::MaterialSource: return named(kMaterialSource);
        case ValueKind::Address: return named(kAddress);
        case ValueKind::Filter: return named(kFilter);
        case ValueKind::TextureOp: return named(kTextureOp);
        case ValueKind::TextureArg: return named(kTextureArg);
        }
        return 0;
    }

    // Reads [n] after a state name. Pass states for textures need it, while a texture parameter's
    // own block has no index.
    int ParseStageIndex()
    {
        Expect('[');
        const double v = ExpectNumber();
        // The range test comes first and short-circuits, so int(v) is only evaluated for a value
        // that fits an int. The second test refuses fractions: 1.5 becomes 1, which differs from
        // 1.5.
        if (!(v >= 0 && v < kMaxTextureStages) || v != double(int(v))) Fail("a texture stage must be 0 to 7");
        Expect(']');
        return int(v);
    }

    // Reads technique NAME { pass ... }. Both names are required, and a technique needs at least
    // one pass. It is added to the output once complete, so passes are never attached to a
    // half-read one.
    void ParseTechnique()
    {
        TechniqueDecl t;
        t.line = m_tok.line;
        Advance();
        t.name = ExpectWord("a technique name");
        Expect('{');
        while (!IsPunct('}')) {
            if (!IsWord("pass")) Fail("expected 'pass' but found " + Describe());
            t.passes.push_back(ParsePass());
        }
        Advance();
        if (t.passes.empty()) Fail("the technique '" + t.name + "' has no pass");
        m_out.techniques.push_back(std::move(t));
    }

    // Reads the states of one pass into lists in file order, each list keeping repeated entries.
    // Shader and texture names are stored as text, since a parameter may be declared after the
    // technique that uses it; ParseEffect checks them once everything is read.
    PassDecl ParsePass()
    {
        PassDecl p;
        p.line = m_tok.line;
        Advance();
        p.name = ExpectWord("a pass name");
        Expect('{');
        while (!IsPunct('}')) {
            // Saved before ExpectWord moves on, because the token after an unknown name may stand
            // on a later line.
            const int line = m_tok.line;
            const std::string name = ExpectWord("a pass state");
            if (EqualNoCase(name, "VertexShader")) {
                Expect('=');
                // The block's name, not its code. The vertex and fragment names are single fields,
                // so a later assignment in the same pass replaces the earlier one.
                p.vertexShader = ExpectWord("a vertex shader block name");
            } else if (EqualNoCase(name, "FragmentShader") || EqualNoCase(name, "PixelShader")) {
                Expect('=');
                p.fragmentShader = ExpectWord("a fragment shader block name");
            } else if (EqualNoCase(name, "Texture")) {
                const int stage = ParseStageIndex();
                Expect('=');
                // Braced initializers are evaluated from left to right, but the stage has to be
                // read before the equals sign anyway, hence the local variable. The same holds for
                // the two stage state lists below.
                p.textures.push_back({stage, ExpectWord("a texture parameter")});
            } else if (const StageStateInfo* s = FindNamed(kSamplerStates, name)) {
                const int stage = ParseStageIndex();
                Expect('=');
                p.samplerStates.push_back({stage, s->state, ParseValue(s->kind, name)});
            } else if (const StageStateInfo* ts = FindNamed(kStageStates, name)) {
                const int stage = ParseStageIndex();
                Expect('=');
                p.textureStageStates.push_back({stage, ts->state, ParseValue(ts->kind, name)});
            } else if (const RenderStateInfo* r = FindNamed(kRenderStates, name)) {
                Expect('=');
                p.renderStates.emplace_back(r->state, ParseValue(r->kind, name));
            } else {
                throw ParseError{line, "unknown pass state '" + name + "'"};
            }
            Expect(';');
        }
        Advance();
        return p;
    }

    Lexer m_lexer;
    Token m_tok;
    EffectDecl& m_out;
};

// Copies the line without the white space at its ends. The second loop stops at a, so a blank line
// gives an empty string and no index goes below zero.
std::string Trimmed(std::string_view line)
{
    size_t a = 0, b = line.size();
    while (a < b && std::isspace(static_cast<unsigned char>(line[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(line[b - 1]))) --b;
    return std::string(line.substr(a, b - a));
}

}  // namespace

// Resets out but appends to errors, so messages from earlier calls stay. On failure out may be
// partly filled and must not be used. The block scan and the final checks gather several errors in
// one run, while the parser stops at its first.
bool ParseEffect(std::string_view text, std::string_view fileName, EffectDecl& out, std::string& errors)
{
    out = EffectDecl{};
    auto error = [&](int line, const std::string& message) {
        errors += std::string(fileName) + "(" + std::to_string(line) + "): " + message + "\n";
    };

    // First the GLSL blocks come out, line by line; their lines become blank in what the parser
    // reads, so its line numbers stay those of the file.
    std::string declarations;
    declarations.reserve(text.size());
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    GlslBlock* open = nullptr;
    bool ok = true;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline splits at the newline alone and leaves the carriage return of a Windows line
        // ending. Without this step it would end up in the shader code.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trimmed(line);
        if (open) {
            // Only a line that holds nothing but endglsl, apart from spaces around it, closes a
            // block. Other lines are copied untrimmed, and the blank line added below stands for
            // both cases.
            if (trimmed == "endglsl") open = nullptr;
            else open->code += line + "\n";
            declarations += "\n";
            continue;
        }
        // The word must end after its four letters, so a declaration starting with glslThing is no
        // block. The size test guards trimmed[4] when the line is just glsl.
        if (trimmed.rfind("glsl", 0) == 0 && (trimmed.size() == 4 || std::isspace(static_cast<unsigned char>(trimmed[4])))) {
            std::istringstream words(trimmed.substr(4));
            std::string stage, name, extra;
            // Words that are absent leave their strings empty, and a third word lands in extra.
            // That is how the test below finds both a missing name and a surplus word.
            words >> stage >> name >> extra;
            GlslBlock block;
            // The block's code starts on the line after this one. Keeping that number ties a line
            // of the block back to a line of the file: with the opening line at 10, the first code
            // line is 11.
            block.firstLine = lineNo + 1;
            if (stage == "vertex") block.stage = GlslStage::Vertex;
            else if (stage == "fragment") block.stage = GlslStage::Fragment;
            else if (stage == "common") block.stage = GlslStage::Common;
            else {
                error(lineNo, "a GLSL block is 'glsl vertex NAME', 'glsl fragment NAME' or 'glsl common NAME'");
                ok = false;
            }
            if (name.empty() || !extra.empty()) {
                error(lineNo, "a GLSL block needs one name");
                ok = false;
            }
            // Names are unique across stages, so a vertex and a fragment block cannot share one.
            // An empty name is skipped, since it has been reported already.
            for (const GlslBlock& b : out.blocks)
                if (b.name == name && !name.empty()) {
                    error(lineNo, "the GLSL block '" + name + "' is defined twice");
                    ok = false;
                }
            block.name = name;
            out.blocks.push_back(block);
            // Set even for a faulty block, so its body is still skipped up to endglsl and the scan
            // can go on to find further errors. The pointer stays valid because no block is added
            // while one is open, so the vector cannot reallocate under it.
            open = &out.blocks.back();
            declarations += "\n";
            continue;
        }
        declarations += line + "\n";
    }
    if (open) {
        // Reports the line that opened the block, which is one before its first code line.
        error(open->firstLine - 1, "the GLSL block '" + open->name + "' has no 'endglsl'");
        ok = false;
    }
    // Stops before the parser runs, so a broken block does not lead to a second round of messages.
    if (!ok) return false;

    try {
        Parser parser(declarations, out);
        parser.Run();
    } catch (const ParseError& e) {
        error(e.line, e.message);
        return false;
    }

    // Cross references.
    auto findBlock = [&](const std::string& name, GlslStage stage) {
        for (const GlslBlock& b : out.blocks)
            if (b.name == name && b.stage == stage) return true;
        return false;
    };
    for (const TechniqueDecl& t : out.techniques) {
        for (const PassDecl& p : t.passes) {
            // True when exactly one of the two is missing. A pass with neither is accepted and
            // passes the next two tests as well.
            if (p.vertexShader.empty() != p.fragmentShader.empty()) {
                error(p.line, "the pass '" + p.name + "' needs both a vertex and a fragment shader, or neither");
                ok = false;
            }
            if (!p.vertexShader.empty() && !findBlock(p.vertexShader, GlslStage::Vertex)) {
                error(p.line, "there is no 'glsl vertex " + p.vertexShader + "' block");
                ok = false;
            }
            if (!p.fragmentShader.empty() && !findBlock(p.fragmentShader, GlslStage::Fragment)) {
                error(p.line, "there is no 'glsl fragment " + p.fragmentShader + "' block");
                ok = false;
            }
            for (const auto& tex : p.textures) {
                bool found = false;
                for (const ParamDecl& param : out.params)
                    if (param.name == tex.param && IsTextureParam(param.type)) found = true;
                if (!found) {
                    error(p.line, "'" + tex.param + "' is not a texture parameter");
                    ok = false;
                }
            }
        }
    }
    if (out.techniques.empty()) {
        // No single line is to blame, so the message gives the last line of the file. Parameters
        // or GLSL blocks alone do not make an effect.
        error(lineNo, "the effect has no technique");
        ok = false;
    }
    return ok;
}

}  // namespace platform::gfx
