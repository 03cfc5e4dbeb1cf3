// The effect file parser over arbitrary text, with the promises a parsed effect makes to the
// effect builder, and the shared parameters entered into a pool as the builder enters them.
#include "fuzz/support/FuzzSupport.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/EffectFile.h"

#include <algorithm>
#include <string_view>

using namespace platform::gfx;

namespace {

// The pointer goes into decl.params, so it holds only while that vector is unchanged. Null means
// no such name, which is how the texture check below catches a pass that binds an undeclared
// parameter.
const ParamDecl* FindParam(const EffectDecl& decl, const std::string& name)
{
    for (const ParamDecl& p : decl.params)
        if (p.name == name) return &p;
    return nullptr;
}

bool HasBlock(const EffectDecl& decl, const std::string& name)
{
    return std::any_of(decl.blocks.begin(), decl.blocks.end(), [&](const GlslBlock& b) { return b.name == name; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    EffectDecl decl;
    std::string errors;
    if (!ParseEffect(text, "fuzz.fx", decl, errors)) {
        // A refusal has to say why: the caller gets its only explanation through this string.
        FUZZ_CHECK(!errors.empty());
        return 0;
    }
    // Each pair is compared once: three parameters give 0-1, 0-2 and 1-2. Distinct names are what
    // make the first match in FindParam the only one.
    for (std::size_t i = 0; i < decl.params.size(); ++i)
        for (std::size_t j = i + 1; j < decl.params.size(); ++j) FUZZ_CHECK(decl.params[i].name != decl.params[j].name);
    for (const TechniqueDecl& technique : decl.techniques)
        for (const PassDecl& pass : technique.passes) {
            FUZZ_CHECK(pass.vertexShader.empty() == pass.fragmentShader.empty());
            // A pass without shaders names no blocks, so only a non-empty pair is looked up.
            if (!pass.vertexShader.empty()) FUZZ_CHECK(HasBlock(decl, pass.vertexShader) && HasBlock(decl, pass.fragmentShader));
            for (const PassDecl::StageTexture& t : pass.textures) {
                const ParamDecl* p = FindParam(decl, t.param);
                FUZZ_CHECK(p && IsTextureParam(p->type));
            }
        }
    EffectPool pool;
    // The pool is new for each input, so no shared parameter from an earlier run can decide
    // whether this one is accepted.
    for (const ParamDecl& p : decl.params)
        if (p.shared) FUZZ_CHECK(pool.Acquire(p) != nullptr);
    return 0;
}
