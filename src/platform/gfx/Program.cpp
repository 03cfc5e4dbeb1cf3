/*
 * Compiles and links a vertex and a fragment shader into a GL program, then looks up the uniforms
 * the device fills. Build creates a Program only after linking has succeeded, and deletes the GL
 * objects it made on each failing path. All of it needs a current GL context, except for a Program
 * whose name is 0.
 */
#include "platform/gfx/Program.h"

#include <epoxy/gl.h>

#include <vector>

namespace platform::gfx {

namespace {

std::string InfoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero, so a length of 1 is an empty log.
    if (length <= 1) return {};
    std::vector<char> text(size_t(length) + 1, '\0');
    if (program) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

GLuint CompileStage(GLenum stage, const std::string& source, std::string& log)
{
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Appended, not assigned, so that the log can carry the messages of both stages.
        log += (stage == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + InfoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

std::unique_ptr<Program> Program::Build(const std::string& vertex, const std::string& fragment, std::string& log,
                                        bool& compiled)
{
    compiled = false;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, log);
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, log);
    // Tested only after both stages were compiled, so one attempt reports the errors of both.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return nullptr;
    }
    compiled = true;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The linked program keeps its own executable. Detaching lets the deletes below free the
    // shaders at once instead of with the program.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        log += "link: " + InfoLog(program, true);
        glDeleteProgram(program);
        return nullptr;
    }
    auto p = std::make_unique<Program>();
    // Must be set before the lookups: Uniform answers -1 while the name is 0.
    p->m_name = program;
    CommonUniforms& c = p->m_common;
    // A uniform the linked program does not use gives -1, which GL ignores when it is set.
    c.viewport = p->Uniform("qorViewport");
    c.fogUseW = p->Uniform("qorFogUseW");
    c.alphaTest = p->Uniform("qorAlphaTest");
    c.alphaFunc = p->Uniform("qorAlphaFunc");
    c.alphaRef = p->Uniform("qorAlphaRef");
    c.fog = p->Uniform("qorFog");
    c.fogMode = p->Uniform("qorFogMode");
    c.fogColor = p->Uniform("qorFogColor");
    c.fogParams = p->Uniform("qorFogParams");
    c.pointSize = p->Uniform("qorPointSize");
    c.texture0 = p->Uniform("qorTexture0");
    c.world = p->Uniform("qorWorld");
    c.view = p->Uniform("qorView");
    c.projection = p->Uniform("qorProjection");
    return p;
}

Program::~Program()
{
    // After Forget the name is 0, and no GL call is made.
    if (m_name) glDeleteProgram(m_name);
}

int Program::Uniform(const char* name) const
{
    return m_name ? glGetUniformLocation(m_name, name) : -1;
}

}  // namespace platform::gfx
