#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "math/Matrix4.h"
#include "math/Vector4.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceResource.h"
#include "platform/gfx/EffectFile.h"

namespace platform::gfx {

class Program;
class Texture;

// One parameter value. Effects of one pool hold the same value for a shared parameter, so a
// change made through any of them is seen by all.
struct ParamValue {
    ParamType type = ParamType::Float;
    float floats[16] = {};
    int32_t integer = 0;
    uint64_t texture = 0;  // texture id
    uint64_t version = 1;  // grows at every change
};

// The values of the shared parameters of every effect built with it. It holds no GL objects and
// may outlive devices: shared values survive a device recreation.
class EffectPool {
public:
    // The value of that name, created from decl when it is new. Null when a shared parameter of
    // that name exists with another type.
    std::shared_ptr<ParamValue> Acquire(const ParamDecl& decl);
    std::shared_ptr<ParamValue> Find(std::string_view name) const;
    size_t Size() const { return m_values.size(); }

private:
    std::map<std::string, std::shared_ptr<ParamValue>, std::less<>> m_values;
};

using ParamHandle = int;
constexpr ParamHandle kNoParam = -1;

// Begin flag: leave the states the passes set in place after End.
constexpr uint32_t kEffectDontSaveState = 1;

// An effect built from our effect file format on a device: parameters, techniques of passes with
// render states and GLSL programs. Drawing with it: Begin, then for each pass BeginPass, draws,
// EndPass; End. Parameter values are committed before every draw made inside a pass, so a value
// changed between two draws of one pass reaches the second one.
class Effect : public DeviceResource, public PassBinding {
public:
    // Compiles the file (read through the path resolver). Null with the reasons in errors when the
    // file cannot be read, does not parse, or a shader does not compile. A technique whose
    // programs do not link is kept, marked invalid.
    static std::unique_ptr<Effect> FromFile(Device& device, std::string_view path, EffectPool* pool,
                                            std::string& errors);
    static std::unique_ptr<Effect> FromText(Device& device, std::string_view text, std::string_view name,
                                            EffectPool* pool, std::string& errors);
    Effect(Device* device, EffectPool* pool);
    ~Effect() override;

    // Parameters.
    ParamHandle GetParameterByName(std::string_view name) const;
    int GetParameterCount() const { return int(m_params.size()); }
    const std::string& GetParameterName(ParamHandle handle) const;
    ParamType GetParameterType(ParamHandle handle) const;
    bool IsParameterShared(ParamHandle handle) const;

    Result SetFloat(ParamHandle handle, float value);
    Result SetInt(ParamHandle handle, int32_t value);
    Result SetBool(ParamHandle handle, bool value);
    Result SetVector(ParamHandle handle, const Vector4& value);
    Result SetMatrix(ParamHandle handle, const Matrix4& value);
    Result SetFloatArray(ParamHandle handle, const float* values, int count);
    Result SetTexture(ParamHandle handle, Texture* texture);
    Result GetFloat(ParamHandle handle, float& value) const;
    Result GetInt(ParamHandle handle, int32_t& value) const;
    Result GetBool(ParamHandle handle, bool& value) const;
    Result GetVector(ParamHandle handle, Vector4& value) const;
    Result GetMatrix(ParamHandle handle, Matrix4& value) const;
    Texture* GetTexture(ParamHandle handle) const;

    Result SetFloat(std::string_view name, float v) { return SetFloat(GetParameterByName(name), v); }
    Result SetInt(std::string_view name, int32_t v) { return SetInt(GetParameterByName(name), v); }
    Result SetBool(std::string_view name, bool v) { return SetBool(GetParameterByName(name), v); }
    Result SetVector(std::string_view name, const Vector4& v) { return SetVector(GetParameterByName(name), v); }
    Result SetMatrix(std::string_view name, const Matrix4& v) { return SetMatrix(GetParameterByName(name), v); }
    Result SetTexture(std::string_view name, Texture* t) { return SetTexture(GetParameterByName(name), t); }
    Result GetFloat(std::string_view name, float& v) const { return GetFloat(GetParameterByName(name), v); }
    Result GetVector(std::string_view name, Vector4& v) const { return GetVector(GetParameterByName(name), v); }
    Result GetMatrix(std::string_view name, Matrix4& v) const { return GetMatrix(GetParameterByName(name), v); }
    Texture* GetTexture(std::string_view name) const { return GetTexture(GetParameterByName(name)); }

    // Techniques.
    int GetTechniqueCount() const { return int(m_techniques.size()); }
    const std::string& GetTechniqueName(int technique) const;
    int GetTechniqueByName(std::string_view name) const;
    bool IsTechniqueValid(int technique) const;
    // Why a technique is invalid (the linker's text).
    const std::string& GetTechniqueLog(int technique) const;
    // The first valid technique after the given one (-1: from the start); -1 when there is none.
    int FindNextValidTechnique(int after = -1) const;
    Result SetTechnique(int technique);
    int GetTechnique() const { return m_current; }
    int GetPassCount() const;

    // Drawing.
    Result Begin(unsigned* passes, uint32_t flags);
    Result BeginPass(unsigned pass);
    // Sends changed parameter values now (draws do it themselves as well).
    Result CommitChanges();
    Result EndPass();
    Result End();
    bool IsActive() const { return m_begun; }

    // PassBinding, called by the device for each draw inside a pass.
    Program* GetProgram() override;
    Program* SelectProgram(uint32_t alphaFunc, uint32_t fogMode) override;
    void Commit() override;

private:
    struct Param;
    struct Variant;
    struct Pass;
    struct Technique;

    bool Build(const EffectDecl& decl, std::string_view name, std::string& errors);
    // Looks up the parameters of a program just linked and points its samplers at their units.
    void BindProgram(Variant& variant);
    void OnDeviceGone() override;
    ParamValue* Value(ParamHandle handle) const;
    Result Touch(ParamHandle handle, ParamType type, ParamValue*& value);
    void ApplyPassStates(Pass& pass);
    void ApplyPassTextures(Pass& pass, bool all);

    EffectPool* m_pool = nullptr;
    std::vector<std::unique_ptr<Param>> m_params;
    std::vector<std::unique_ptr<Technique>> m_techniques;
    int m_current = -1;
    bool m_begun = false;
    int m_activePass = -1;
    uint32_t m_beginFlags = 0;
    DeviceState m_saved;
};

}  // namespace platform::gfx
