#pragma once

#include <memory>
#include <string>

// A linked GL program of the graphics layer with the locations of the uniforms that the device
// itself fills (see ShaderSource). Internal to platform/gfx.
namespace platform::gfx {

struct CommonUniforms {
    int viewport = -1;
    int fogUseW = -1;
    int alphaTest = -1;
    int alphaFunc = -1;
    int alphaRef = -1;
    int fog = -1;
    int fogMode = -1;
    int fogColor = -1;
    int fogParams = -1;
    int pointSize = -1;
    int texture0 = -1;  // effects only
    int world = -1;
    int view = -1;
    int projection = -1;
};

class Program {
public:
    // Compiles both stages. A stage that does not compile gives null with compiled = false and the
    // compiler's text in log; a program that compiles but does not link gives null with compiled
    // = true and the linker's text in log.
    static std::unique_ptr<Program> Build(const std::string& vertex, const std::string& fragment,
                                          std::string& log, bool& compiled);
    Program() = default;
    ~Program();

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    unsigned Name() const { return m_name; }
    int Uniform(const char* name) const;
    const CommonUniforms& Common() const { return m_common; }

    // The device went away with its context: the name is gone with it.
    void Forget() { m_name = 0; }

private:
    unsigned m_name = 0;
    CommonUniforms m_common;
};

}  // namespace platform::gfx
