/*
 * Turns effect text into techniques and passes with linked GL programs, and runs them on a device.
 * FromText parses the text and Build compiles it; setters then write parameter values and raise
 * their version numbers. Drawing follows the order Begin, BeginPass, EndPass, End: BeginPass
 * writes the pass's states into the device and makes the effect its pass binding, GetProgram or
 * SelectProgram picks a program, and Commit sends it the values whose version has moved. An
 * EffectPool can share values between effects, so what was last sent is recorded per program and
 * not per value.
 */
#include "platform/gfx/Effect.h"

#include <epoxy/gl.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "platform/gfx/Program.h"
#include "platform/gfx/ShaderSource.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

// The value is held through a shared pointer because a pool may hand the same one to several
// effects, while the sampler object and unit belong to this effect alone. A parameter's index in
// m_params is its handle.
struct Effect::Param {
    ParamDecl decl;
    std::shared_ptr<ParamValue> value;
    unsigned sampler = 0;  // texture parameters: their own sampler object
    int unit = -1;         // and texture unit
};

// A linked program of a pass with where its parameters live.
struct Effect::Variant {
    std::unique_ptr<Program> program;
    // -1 where the linked program has no such uniform.
    std::vector<int> locations;        // per parameter
    std::vector<uint64_t> uploaded;    // per parameter: the version last sent to the program
    bool tried = false;                // a made-to-measure one: building it was tried
};

// variants is either empty or kFragmentVariants long. selected points at general or at an element
// of variants, so it has to be reset whenever that vector is cleared or resized.
struct Effect::Pass {
    PassDecl decl;
    std::vector<uint64_t> boundVersions;  // per Texture[n] binding: the value's version at the last apply
    Variant general;                      // program null: the built-in pipeline
    // The same shaders made for one alpha test and fog each, built at their first draw.
    std::vector<Variant> variants;
    // Both sources are kept once the general program links, because variants are compiled from
    // them later, in the middle of drawing.
    std::string vertexSource;
    std::string fragmentSource;
    Variant* selected = nullptr;          // what the coming draw's Commit fills
};

// valid turns false when the stages of a pass compile but do not link; log then collects the
// messages. The other techniques stay usable.
struct Effect::Technique {
    std::string name;
    std::vector<std::unique_ptr<Pass>> passes;
    bool valid = true;
    std::string log;
};

// ---------------------------------------------------------------------------------------------

std::shared_ptr<ParamValue> EffectPool::Acquire(const ParamDecl& decl)
{
    // The first effect to declare a name fixes its type and starting value. A later one with the
    // same type shares the value as it now stands, its own default ignored; one with another type
    // gets null, which Build reports as an error.
    auto it = m_values.find(decl.name);
    if (it != m_values.end()) return it->second->type == decl.type ? it->second : nullptr;
    auto v = std::make_shared<ParamValue>();
    v->type = decl.type;
    std::memcpy(v->floats, decl.floats, sizeof v->floats);
    v->integer = decl.integer;
    // The pool holds its own reference, so a value outlives the effects that use it.
    m_values.emplace(decl.name, v);
    return v;
}

std::shared_ptr<ParamValue> EffectPool::Find(std::string_view name) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The name and log getters return references, so a bad index needs a string that outlives the
// call.
const std::string kEmpty;

std::string LineDirective(int line)
{
    return "#line " + std::to_string(line) + "\n";
}

}  // namespace

// A file that cannot be opened adds a message to errors and gives null. The path also serves as
// the effect's name in later messages.
std::unique_ptr<Effect> Effect::FromFile(Device& device, std::string_view path, EffectPool* pool, std::string& errors)
{
    std::ifstream in;
    if (!platform::OpenInput(in, path)) {
        errors += std::string(path) + ": cannot open the effect file\n";
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    return FromText(device, text.str(), path, pool, errors);
}

std::unique_ptr<Effect> Effect::FromText(Device& device, std::string_view text, std::string_view name,
                                         EffectPool* pool, std::string& errors)
{
    EffectDecl decl;
    if (!ParseEffect(text, name, decl, errors)) return nullptr;
    // Build creates samplers and programs, so the device's context has to be current first.
    device.MakeCurrent();
    auto effect = std::make_unique<Effect>(&device, pool);
    // On failure the unique_ptr destroys the half-built effect, and its destructor deletes the
    // samplers made so far.
    if (!effect->Build(decl, name, errors)) return nullptr;
    return effect;
}

Effect::Effect(Device* device, EffectPool* pool) : DeviceResource(device), m_pool(pool) {}

Effect::~Effect()
{
    Device* d = GetDevice();
    // With no device left the GL names went with the context, and there is nothing to delete.
    if (!d) return;
    // The device holds a plain pointer to the effect while a pass is open; left in place, it would
    // dangle.
    if (d->GetPassBinding() == this) d->SetPassBinding(nullptr);
    d->MakeCurrent();
    for (auto& p : m_params)
        if (p->sampler) glDeleteSamplers(1, &p->sampler);
}

void Effect::OnDeviceGone()
{
    for (auto& p : m_params) p->sampler = 0;
    for (auto& t : m_techniques)
        for (auto& pass : t->passes) {
            if (pass->general.program) pass->general.program->Forget();
            // Made again at their next draw.
            for (Variant& v : pass->variants)
                if (v.program) v.program->Forget();
            pass->variants.clear();
            // It may point into the vector just cleared.
            pass->selected = nullptr;
        }
    // An open Begin or pass ends here without restoring anything, as there is no device to restore
    // into.
    m_begun = false;
    m_activePass = -1;
}

// Creates the parameters with their uniform declarations, gathers the common code, then builds a
// program for each pass that names a vertex shader. A stage that does not compile fails the whole
// effect, but the loop carries on so that errors covers the remaining passes too. Stages that
// compile but do not link merely make their technique invalid.
bool Effect::Build(const EffectDecl& decl, std::string_view name, std::string& errors)
{
    Device* device = GetDevice();
    std::string uniforms;
    // Texture parameters take consecutive units in declaration order, the third one getting
    // kFirstEffectUnit + 2. A unit stays with its parameter for good, so programs need to be told
    // it once.
    int nextUnit = shader::kFirstEffectUnit;
    for (const ParamDecl& d : decl.params) {
        auto param = std::make_unique<Param>();
        param->decl = d;
        // A parameter marked shared gets a private value when the effect has no pool.
        if (d.shared && m_pool) {
            param->value = m_pool->Acquire(d);
            if (!param->value) {
                errors += std::string(name) + "(" + std::to_string(d.line) + "): the shared parameter '" + d.name +
                          "' has another type in other effects\n";
                return false;
            }
        } else {
            param->value = std::make_shared<ParamValue>();
            param->value->type = d.type;
            std::memcpy(param->value->floats, d.floats, sizeof d.floats);
            param->value->integer = d.integer;
        }
        if (IsTextureParam(d.type)) {
            param->unit = nextUnit++;
            glGenSamplers(1, &param->sampler);
            device->ConfigureSampler(param->sampler, d.sampler);
        }
        // The same declarations go into both stages of every programmed pass; a uniform that a
        // program does not use comes back with location -1 and is skipped by Commit.
        uniforms += std::string("uniform ") + GlslTypeOf(d.type) + " " + d.name + ";\n";
        m_params.push_back(std::move(param));
    }

    std::string common;
    for (const GlslBlock& b : decl.blocks)
        if (b.stage == GlslStage::Common) common += LineDirective(b.firstLine) + b.code;
    // A name without a block of the wanted stage gives empty text, not an error at this point.
    auto blockCode = [&](const std::string& blockName, GlslStage stage) {
        for (const GlslBlock& b : decl.blocks)
            if (b.name == blockName && b.stage == stage) return LineDirective(b.firstLine) + b.code;
        return std::string();
    };

    bool compiled = true;
    for (const TechniqueDecl& td : decl.techniques) {
        auto technique = std::make_unique<Technique>();
        technique->name = td.name;
        for (const PassDecl& pd : td.passes) {
            auto pass = std::make_unique<Pass>();
            pass->decl = pd;
            if (!pd.vertexShader.empty()) {
                // The define stands after the uniforms and before the effect's own code, so a main
                // written there becomes qorUserMain and the name main is left to the wrapper. It
                // is still in force where the epilogue starts.
                const std::string vs = shader::EffectVertexPrelude() + uniforms + "#define main qorUserMain\n" + common +
                                       blockCode(pd.vertexShader, GlslStage::Vertex) + shader::EffectVertexEpilogue();
                const std::string fs = shader::EffectFragmentPrelude() + uniforms + "#define main qorUserMain\n" +
                                       common + blockCode(pd.fragmentShader, GlslStage::Fragment) +
                                       shader::EffectFragmentEpilogue();
                std::string log;
                bool stagesCompiled = false;
                pass->general.program = Program::Build(vs, fs, log, stagesCompiled);
                if (!stagesCompiled) {
                    errors += std::string(name) + ": technique '" + td.name + "' pass '" + pd.name + "': " + log;
                    if (!errors.empty() && errors.back() != '\n') errors += "\n";
                    compiled = false;
                } else if (!pass->general.program) {
                    // Null although the stages compiled: the link failed, so this is recorded on
                    // the technique and not in errors.
                    technique->valid = false;
                    technique->log += "pass '" + pd.name + "': " + log;
                } else {
                    BindProgram(pass->general);
                    pass->vertexSource = vs;
                    pass->fragmentSource = fs;
                }
            }
            technique->passes.push_back(std::move(pass));
        }
        m_techniques.push_back(std::move(technique));
    }
    if (!compiled) return false;
    // The first technique becomes current even if it is invalid; Begin refuses it until the caller
    // picks another, for example the result of FindNextValidTechnique(-1).
    m_current = m_techniques.empty() ? -1 : 0;
    return true;
}

// ---- Parameters.

ParamHandle Effect::GetParameterByName(std::string_view name) const
{
    // The handle is the index in m_params, which does not change after Build, so callers can look
    // it up once and keep it.
    for (size_t i = 0; i < m_params.size(); ++i)
        if (m_params[i]->decl.name == name) return ParamHandle(i);
    return kNoParam;
}

const std::string& Effect::GetParameterName(ParamHandle handle) const
{
    return (handle >= 0 && size_t(handle) < m_params.size()) ? m_params[size_t(handle)]->decl.name : kEmpty;
}

// A bad handle also answers Float, so check the handle first where the difference matters.
ParamType Effect::GetParameterType(ParamHandle handle) const
{
    return (handle >= 0 && size_t(handle) < m_params.size()) ? m_params[size_t(handle)]->decl.type : ParamType::Float;
}

bool Effect::IsParameterShared(ParamHandle handle) const
{
    return handle >= 0 && size_t(handle) < m_params.size() && m_params[size_t(handle)]->decl.shared;
}

// The bounds check for the setters and getters below, which take null to mean a bad handle.
ParamValue* Effect::Value(ParamHandle handle) const
{
    return (handle >= 0 && size_t(handle) < m_params.size()) ? m_params[size_t(handle)]->value.get() : nullptr;
}

// Writes the first component and leaves the others of a vector or matrix as they were. As in the
// other setters, raising the version is what makes Commit send the value again.
Result Effect::SetFloat(ParamHandle handle, float value)
{
    ParamValue* v = Value(handle);
    if (!v || FloatCount(v->type) == 0) return kInvalidCall;
    v->floats[0] = value;
    ++v->version;
    return kOk;
}

Result Effect::SetInt(ParamHandle handle, int32_t value)
{
    ParamValue* v = Value(handle);
    if (!v) return kInvalidCall;
    // A Bool stores 0 or 1, so 5 becomes 1; a Float parameter takes the converted number, 3
    // becoming 3.0f. Vectors, matrices and textures are refused.
    if (v->type == ParamType::Int || v->type == ParamType::Bool) v->integer = v->type == ParamType::Bool ? value != 0 : value;
    else if (v->type == ParamType::Float) v->floats[0] = float(value);
    else return kInvalidCall;
    ++v->version;
    return kOk;
}

Result Effect::SetBool(ParamHandle handle, bool value)
{
    ParamValue* v = Value(handle);
    if (!v || (v->type != ParamType::Bool && v->type != ParamType::Int)) return kInvalidCall;
    v->integer = value ? 1 : 0;
    ++v->version;
    return kOk;
}

Result Effect::SetVector(ParamHandle handle, const Vector4& value)
{
    ParamValue* v = Value(handle);
    if (!v) return kInvalidCall;
    const int n = FloatCount(v->type);
    // Takes types of one to four floats and copies as many components as the type has: a Float2
    // receives x and y, while z and w are dropped.
    if (n == 0 || n > 4) return kInvalidCall;
    const float f[4] = {value.x, value.y, value.z, value.w};
    std::memcpy(v->floats, f, size_t(n) * sizeof(float));
    ++v->version;
    return kOk;
}

Result Effect::SetMatrix(ParamHandle handle, const Matrix4& value)
{
    ParamValue* v = Value(handle);
    if (!v || v->type != ParamType::Float4x4) return kInvalidCall;
    // Copied in the matrix's own order; the transposing happens in Commit.
    std::memcpy(v->floats, value.Data(), 16 * sizeof(float));
    ++v->version;
    return kOk;
}

Result Effect::SetFloatArray(ParamHandle handle, const float* values, int count)
{
    ParamValue* v = Value(handle);
    if (!v || !values || count < 0) return kInvalidCall;
    const int n = FloatCount(v->type);
    if (n == 0) return kInvalidCall;
    // Copies the smaller of the two sizes: five values for a Float4 stop after four, and two
    // values leave its last two components alone. A count of 0 copies nothing but still raises the
    // version.
    std::memcpy(v->floats, values, size_t(std::min(n, count)) * sizeof(float));
    ++v->version;
    return kOk;
}

Result Effect::SetTexture(ParamHandle handle, Texture* texture)
{
    ParamValue* v = Value(handle);
    if (!v || !IsTextureParam(v->type)) return kInvalidCall;
    // The id is stored and no reference is taken, so the parameter does not keep the texture
    // alive; 0 stands for none.
    v->texture = texture ? texture->Id() : 0;
    ++v->version;
    return kOk;
}

Result Effect::GetFloat(ParamHandle handle, float& value) const
{
    const ParamValue* v = Value(handle);
    if (!v || FloatCount(v->type) == 0) return kInvalidCall;
    value = v->floats[0];
    return kOk;
}

Result Effect::GetInt(ParamHandle handle, int32_t& value) const
{
    const ParamValue* v = Value(handle);
    if (!v || (v->type != ParamType::Int && v->type != ParamType::Bool)) return kInvalidCall;
    value = v->integer;
    return kOk;
}

Result Effect::GetBool(ParamHandle handle, bool& value) const
{
    int32_t i = 0;
    const Result r = GetInt(handle, i);
    // On failure i is still 0, so value is set to false, whereas the other getters leave their
    // output untouched.
    value = i != 0;
    return r;
}

Result Effect::GetVector(ParamHandle handle, Vector4& value) const
{
    const ParamValue* v = Value(handle);
    if (!v) return kInvalidCall;
    const int n = FloatCount(v->type);
    if (n == 0 || n > 4) return kInvalidCall;
    // Components the type lacks read as 0: a Float2 of 1 and 2 gives (1, 2, 0, 0).
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(f, v->floats, size_t(n) * sizeof(float));
    value = Vector4(f[0], f[1], f[2], f[3]);
    return kOk;
}

Result Effect::GetMatrix(ParamHandle handle, Matrix4& value) const
{
    const ParamValue* v = Value(handle);
    if (!v || v->type != ParamType::Float4x4) return kInvalidCall;
    const float* f = v->floats;
    value = Matrix4(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14], f[15]);
    return kOk;
}

Texture* Effect::GetTexture(ParamHandle handle) const
{
    const ParamValue* v = Value(handle);
    if (!v || !IsTextureParam(v->type) || !GetDevice()) return nullptr;
    return GetDevice()->LookupTexture(v->texture);
}

// ---- Techniques.

const std::string& Effect::GetTechniqueName(int technique) const
{
    return (technique >= 0 && size_t(technique) < m_techniques.size()) ? m_techniques[size_t(technique)]->name : kEmpty;
}

int Effect::GetTechniqueByName(std::string_view name) const
{
    for (size_t i = 0; i < m_techniques.size(); ++i)
        if (m_techniques[i]->name == name) return int(i);
    return -1;
}

// False for -1 as well, which Begin relies on when the effect has no techniques.
bool Effect::IsTechniqueValid(int technique) const
{
    return technique >= 0 && size_t(technique) < m_techniques.size() && m_techniques[size_t(technique)]->valid;
}

const std::string& Effect::GetTechniqueLog(int technique) const
{
    return (technique >= 0 && size_t(technique) < m_techniques.size()) ? m_techniques[size_t(technique)]->log : kEmpty;
}

int Effect::FindNextValidTechnique(int after) const
{
    // Pass -1 to start at the first technique; smaller values do the same. The search does not
    // wrap round: with three techniques, after = 2 gives -1.
    for (int i = std::max(after + 1, 0); i < int(m_techniques.size()); ++i)
        if (m_techniques[size_t(i)]->valid) return i;
    return -1;
}

Result Effect::SetTechnique(int technique)
{
    // Refused between Begin and End, because End walks the current technique's passes to know
    // which states to put back.
    if (m_begun || technique < 0 || size_t(technique) >= m_techniques.size()) return kInvalidCall;
    m_current = technique;
    return kOk;
}

int Effect::GetPassCount() const
{
    return m_current >= 0 ? int(m_techniques[size_t(m_current)]->passes.size()) : 0;
}

// ---- Drawing.

Result Effect::Begin(unsigned* passes, uint32_t flags)
{
    Device* d = GetDevice();
    if (passes) *passes = 0;
    if (!d || m_begun || !IsTechniqueValid(m_current)) return kInvalidCall;
    m_begun = true;
    m_beginFlags = flags;
    // A full copy taken before any pass touches the device; End reads from it the values to
    // restore.
    m_saved = d->State();
    if (passes) *passes = unsigned(GetPassCount());
    return kOk;
}

void Effect::ApplyPassStates(Pass& pass)
{
    Device* d = GetDevice();
    for (const auto& [state, value] : pass.decl.renderStates) d->SetRenderState(state, value);
    for (const auto& s : pass.decl.samplerStates) d->SetSamplerState(s.stage, SamplerState(s.state), s.value);
    for (const auto& s : pass.decl.textureStageStates)
        d->SetTextureStageState(s.stage, TextureStageState(s.state), s.value);
    ApplyPassTextures(pass, true);
}

void Effect::ApplyPassTextures(Pass& pass, bool all)
{
    // Texture parameters bound to device stages reach them when the pass begins and when a
    // changed value is committed, so a texture set on the stage inside the pass is drawn with.
    Device* d = GetDevice();
    // Entries start at 0, and the size stays the same from the first call on.
    pass.boundVersions.resize(pass.decl.textures.size(), 0);
    for (size_t i = 0; i < pass.decl.textures.size(); ++i) {
        const auto& t = pass.decl.textures[i];
        const ParamHandle h = GetParameterByName(t.param);
        const ParamValue* v = Value(h);
        if (!v) continue;
        // At the start of a pass all is true and the versions are ignored, since the stages may
        // have been given other textures since this pass last ran.
        if (!all && pass.boundVersions[i] == v->version) continue;
        pass.boundVersions[i] = v->version;
        d->SetTexture(t.stage, GetTexture(h));
    }
}

Result Effect::BeginPass(unsigned pass)
{
    Device* d = GetDevice();
    // Passes do not nest: the previous one has to be closed with EndPass first.
    if (!d || !m_begun || m_activePass >= 0 || int(pass) >= GetPassCount()) return kInvalidCall;
    m_activePass = int(pass);
    ApplyPassStates(*m_techniques[size_t(m_current)]->passes[pass]);
    d->SetPassBinding(this);
    return kOk;
}

// For values changed inside an open pass. Stage textures are refreshed first, as they matter to
// the built-in pipeline too; uniforms follow if the pass has a live program. GetProgram selects
// the general program here, and a variant catches up from its own record when a draw selects it.
Result Effect::CommitChanges()
{
    if (!GetDevice() || m_activePass < 0) return kInvalidCall;
    ApplyPassTextures(*m_techniques[size_t(m_current)]->passes[size_t(m_activePass)], false);
    Program* program = GetProgram();
    if (program && program->Name()) {
        GetDevice()->MakeCurrent();
        glUseProgram(program->Name());
        Commit();
    }
    return kOk;
}

Result Effect::EndPass()
{
    Device* d = GetDevice();
    if (!d || m_activePass < 0) return kInvalidCall;
    m_activePass = -1;
    // Another effect may have become the binding since, and its pointer must stay.
    if (d->GetPassBinding() == this) d->SetPassBinding(nullptr);
    return kOk;
}

Result Effect::End()
{
    Device* d = GetDevice();
    if (!d || !m_begun) return kInvalidCall;
    // A pass left open is closed first, so the device does not keep its binding.
    if (m_activePass >= 0) EndPass();
    m_begun = false;
    if (m_beginFlags & kEffectDontSaveState) return kOk;
    // Put back every state that a pass of this technique set.
    for (const auto& pass : m_techniques[size_t(m_current)]->passes) {
        // Covers all passes of the technique, whether or not they ran. A state set by two passes
        // is written twice with the same saved value. States that no pass declares are left as
        // they are, even if they changed since Begin.
        for (const auto& rs : pass->decl.renderStates) d->SetRenderState(rs.first, m_saved.rs[int(rs.first)]);
        for (const auto& s : pass->decl.samplerStates)
            d->SetSamplerState(s.stage, SamplerState(s.state), m_saved.ss[s.stage][s.state]);
        for (const auto& s : pass->decl.textureStageStates)
            d->SetTextureStageState(s.stage, TextureStageState(s.state), m_saved.tss[s.stage][s.state]);
        // Saved as an id, so a texture destroyed in the meantime comes back as no texture.
        for (const auto& t : pass->decl.textures) d->SetTexture(t.stage, d->LookupTexture(m_saved.texture[t.stage]));
    }
    return kOk;
}

// Looks up where each parameter lives in a newly linked program and gives its sampler uniforms
// their units. glUniform1i acts on the program in use, hence the glUseProgram around the loop;
// afterwards no program is in use, so a caller about to draw must set one.
void Effect::BindProgram(Variant& variant)
{
    variant.locations.assign(m_params.size(), -1);
    variant.uploaded.assign(m_params.size(), 0);
    glUseProgram(variant.program->Name());
    for (size_t i = 0; i < m_params.size(); ++i) {
        variant.locations[i] = variant.program->Uniform(m_params[i]->decl.name.c_str());
        if (m_params[i]->unit >= 0 && variant.locations[i] >= 0) glUniform1i(variant.locations[i], m_params[i]->unit);
    }
    glUseProgram(0);
}

Program* Effect::GetProgram()
{
    if (m_current < 0 || m_activePass < 0) return nullptr;
    Pass& pass = *m_techniques[size_t(m_current)]->passes[size_t(m_activePass)];
    // Also steers Commit, which fills whatever selected points at.
    pass.selected = &pass.general;
    return pass.general.program.get();
}

// Picks the program made for this alpha test and fog, building it at first use. The general
// program is returned instead when the pass has no live program, the index is out of range or the
// variant did not build. Building leaves no program in use, so the returned one has to be made
// current before Commit.
Program* Effect::SelectProgram(uint32_t alphaFunc, uint32_t fogMode)
{
    if (m_current < 0 || m_activePass < 0) return nullptr;
    Pass& pass = *m_techniques[size_t(m_current)]->passes[size_t(m_activePass)];
    pass.selected = &pass.general;
    const uint32_t index = shader::FragmentVariantIndex(alphaFunc, fogMode);
    if (!pass.general.program || !pass.general.program->Name() || index >= shader::kFragmentVariants)
        return pass.general.program.get();
    // Sized once for all combinations, so that pointers to its elements stay valid while others
    // are built.
    if (pass.variants.empty()) pass.variants.resize(shader::kFragmentVariants);
    Variant& variant = pass.variants[index];
    if (!variant.tried) {
        // Set before the build, so a variant that fails is not compiled again at every draw.
        variant.tried = true;
        std::string log;
        bool compiled = false;
        variant.program = Program::Build(pass.vertexSource,
                                         shader::FragmentVariant(pass.fragmentSource, alphaFunc, fogMode), log,
                                         compiled);
        // The general program stands in for one that does not build.
        if (variant.program) BindProgram(variant);
    }
    if (!variant.program) return pass.general.program.get();
    pass.selected = &variant;
    return variant.program.get();
}

// Expects the program last returned by GetProgram or SelectProgram to be in use, since the
// glUniform calls act on the current one.
void Effect::Commit()
{
    Device* d = GetDevice();
    if (!d || m_current < 0 || m_activePass < 0) return;
    // This local is the active Pass, and pass below is the Variant chosen within it.
    Pass& technique = *m_techniques[size_t(m_current)]->passes[size_t(m_activePass)];
    if (!technique.general.program) return;
    Variant& pass = technique.selected ? *technique.selected : technique.general;
    if (!pass.program) return;
    for (size_t i = 0; i < m_params.size(); ++i) {
        const int loc = pass.locations[i];
        if (loc < 0) continue;
        const Param& p = *m_params[i];
        const ParamValue& v = *p.value;
        if (IsTextureParam(v.type)) {
            // Units are shared by all programs: bind every draw.
            Texture* t = d->LookupTexture(v.texture);
            const GLenum target = v.type == ParamType::TextureCube ? GL_TEXTURE_CUBE_MAP
                                  : v.type == ParamType::Texture3D ? GL_TEXTURE_3D
                                                                   : GL_TEXTURE_2D;
            glActiveTexture(GLenum(GL_TEXTURE0 + p.unit));
            // A missing texture, or one of another kind than the sampler expects, is replaced by
            // the device's white texture for that target; a 2D texture in a TextureCube parameter
            // ends up here.
            if (t && t->GlName() && t->GlTarget() == target) glBindTexture(target, t->GlName());
            else glBindTexture(target, d->WhiteTexture(target));
            // A sampler object bound to a unit overrides the texture's own filtering and wrapping,
            // so each parameter keeps its declared settings whatever texture it holds.
            glBindSampler(GLuint(p.unit), p.sampler);
            continue;
        }
        // Uniforms are kept by the program between draws, so an unchanged value need not be sent
        // again. If 3 was sent last and the version is now 5, the latest value goes out once.
        if (pass.uploaded[i] == v.version) continue;
        pass.uploaded[i] = v.version;
        switch (v.type) {
        case ParamType::Float: glUniform1f(loc, v.floats[0]); break;
        case ParamType::Float2: glUniform2fv(loc, 1, v.floats); break;
        case ParamType::Float3: glUniform3fv(loc, 1, v.floats); break;
        case ParamType::Float4: glUniform4fv(loc, 1, v.floats); break;
        // Row-vector matrices: transposed on the way, so shaders write v * M.
        case ParamType::Float4x4: glUniformMatrix4fv(loc, 1, GL_TRUE, v.floats); break;
        case ParamType::Int:
        case ParamType::Bool: glUniform1i(loc, v.integer); break;
        default: break;
        }
    }
}

}  // namespace platform::gfx
