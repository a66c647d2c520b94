// GLSL programs from archived or loose sources, uniforms by kind, the built-in programs.
// Depends on: GLEW (OpenGL 2.0), archive, the loggers, window (error text, context).
#include "shader.h"

#include "archive.h"
#include "log.h"
#include "parts.h"
#include "window.h"

#include <GL/glew.h>

#include <cstdarg>
#include <sstream>
#include <string>
#include <vector>

namespace lumo {

// Both built-in programs are set only by create_default_shaders and go back to null in
// destroy_default_shaders, so code that may run without them should check for null.
shader* color_shader = nullptr;
shader* basic_shader = nullptr;

namespace {
// Gates only the driver's info logs, through logs_on; failures are reported by report and
// report_driver_failure whether this is on or not.
bool shader_logging = false;
// Lets destroy_default_shaders tell whether there is anything to delete, so calling it twice, or
// before any create, does nothing.
bool builtins_made = false;

const char* const color_vertex_source =
    "#version 110\nvoid main(){gl_FrontColor=gl_Color;gl_Position=ftransform();}";
const char* const color_fragment_source = "#version 110\nvoid main(){gl_FragColor=gl_Color;}";
const char* const basic_vertex_source =
    "#version 110\nvoid "
    "main(){gl_TexCoord[0]=gl_MultiTexCoord0;gl_FrontColor=gl_Color;gl_Position=ftransform();}";
const char* const basic_fragment_source =
    "#version 110\nuniform sampler2D texture1;void "
    "main(){gl_FragColor=texture2D(texture1,gl_TexCoord[0].st)*gl_Color;}";
// Has no main, only a random function: add_random_shader attaches it as an extra fragment shader,
// and it ends up in the same program when the program is linked.
const char* const random_source =
    "#version 110\nfloat random(in float seed){float s=sin(seed);float c=cos(seed);seed=((c*c*c*"
    "977.0+(s*s+29.0)*83.0)-227.0+c*s*457.0)*37.0-(seed-floor(seed))*7.0;return "
    "seed-floor(seed);}";

bool logs_on() {
    return shader_logging && logging_enabled();
}

// One failure: the error text always, the "LUMO Error: " line while logging is on.
void report(const std::string& text) {
    set_error_string(text.c_str());
    if (logging_enabled()) log_error << "LUMO Error: " << text << "!" << endl;
}

// GLEW looks the program entry points up only once it has started and found OpenGL 2.0; before
// that they are null, and without a context they lead nowhere.
bool entry_points_ready() {
    return glew_started() && has_gl_context();
}

// A program made without the entry points stays 0, and so does everything added to it.
unsigned int create_program() {
    // Returning 0 makes every later step skip its GL calls, because each of them checks program or
    // the slot first.
    if (entry_points_ready()) return glCreateProgram();
    report("Couldn't make a shader without OpenGL 2.0");
    return 0;
}

// The slot is zeroed before anything else, so a caller that sees 0 knows no shader object exists.
// A negative length means the text ends at its first NUL, as compile_shader_source passes it.
void compile_into(unsigned int& slot, const char* text, GLint length, unsigned int type) {
    slot = 0;
    if (!entry_points_ready()) return;
    slot = glCreateShader(type);
    glShaderSource(slot, 1, &text, &length);
    glCompileShader(slot);
}

// The driver's info log of a shader or program as it gives it; "" when it has none.
std::string info_log_text(unsigned int object, bool is_program) {
    GLint length = 0;
    if (is_program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // A shader or program without a log reports 0, and 0 also covers a failed query, so no buffer
    // is made for it.
    if (length <= 0) return "";
    std::string text(std::size_t(length), '\0');
    GLsizei written = 0;
    if (is_program)
        glGetProgramInfoLog(object, length, &written, &text[0]);
    else
        glGetShaderInfoLog(object, length, &written, &text[0]);
    // written leaves out the terminating NUL: a length of 12 with 11 written keeps 11 characters.
    // A count outside that range keeps nothing rather than the zero fill.
    text.resize(std::size_t(written > 0 && written < length ? written : 0));
    return text;
}

// The same on one line: its lines joined by "; ".
std::string driver_log(unsigned int object, bool is_program) {
    std::string line;
    std::istringstream lines(info_log_text(object, is_program));
    // Trailing CR and spaces are trimmed and blank lines dropped: "a\r\n\nb " becomes "a; b".
    for (std::string part; std::getline(lines, part);) {
        while (!part.empty() && (part.back() == '\r' || part.back() == ' ')) part.pop_back();
        if (part.empty()) continue;
        if (!line.empty()) line += "; ";
        line += part;
    }
    return line.empty() ? "no message from the driver" : line;
}

// A failure the driver explains; its text ends with the driver's, so no '!' is added.
void report_driver_failure(const std::string& what, unsigned int object, bool is_program) {
    const std::string text = what + ": " + driver_log(object, is_program);
    set_error_string(text.c_str());
    if (logging_enabled()) log_error << "LUMO Error: " << text << endl;
}

// Otherwise a garbage source is silent: the effect just does not appear.
void check_compiled(unsigned int slot, const std::string& what) {
    // A zero slot had no shader made, and create_program or the file load has already reported
    // that.
    if (!slot) return;
    GLint compiled = GL_FALSE;
    glGetShaderiv(slot, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) report_driver_failure("Couldn't compile " + what, slot, false);
}

// After a source was added to a program: when that linked it, whether the link held.
void check_linked(unsigned int program, bool linked, const std::string& added) {
    // linked is false while the other kind of shader is still missing, and then the program has
    // not been linked yet, so it has no status to read.
    if (!program || !linked) return;
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
        report_driver_failure("Couldn't link a shader program with " + added, program, true);
}

} // namespace

void set_shader_logging(bool on) {
    shader_logging = on;
}

void print_info_log(unsigned int object, bool is_program) {
    // The log is read only when logging is on, so when it is off no log is fetched from the
    // driver.
    if (!logs_on() || !object) return;
    const std::string text = info_log_text(object, is_program);
    if (text.empty()) return;
    if (is_program) log << "LUMO: Shader program info log:\n";
    log << text << endl;
}

void compile_shader_file(unsigned int& slot, const char* name, unsigned int type) {
    std::vector<unsigned char> source;
    bool from_archive = false;
    bool found = read_through_archive(bnd_archive::shader, name, source, from_archive);
    // An archive entry is taken as it is; a loose file needs at least 3 bytes.
    if (!found || (!from_archive && source.size() < 3)) {
        report(std::string("Couldn't load a shader from ") + (name ? name : "(null)"));
        return;
    }
    // An empty archive entry still gets a real pointer with a length of 0. The explicit length is
    // needed because the bytes carry no NUL at the end.
    const char* text = source.empty() ? "" : reinterpret_cast<const char*>(source.data());
    compile_into(slot, text, (GLint)source.size(), type);
    // Frees the source's memory now rather than at the end of the function.
    std::vector<unsigned char>().swap(source);
    if (logs_on()) log << "LUMO: Log for " << name << ":" << endl;
    print_info_log(slot, false);
    check_compiled(slot, std::string("shader ") + name);
}

void compile_shader_source(unsigned int& slot, const char* text, unsigned int type) {
    compile_into(slot, text, -1, type);
    // Any type other than GL_FRAGMENT_SHADER is named "vertex" in the messages.
    const char* kind = type == GL_FRAGMENT_SHADER ? "fragment" : "vertex";
    if (logs_on()) log << "LUMO: Log for a " << kind << " shader:" << endl;
    print_info_log(slot, false);
    check_compiled(slot, std::string("the framework's own ") + kind + " shader");
}

shader::shader() {
    program = create_program();
}

// With this order the lists have both kinds only after the vertex shader is added, so the program
// is linked once, with all the sources attached.
shader::shader(const char* vertex, const char* fragment, bool random) {
    program = create_program();
    if (random) add_random_shader();
    add_fragment_shader(fragment);
    add_vertex_shader(vertex);
}

shader::shader(bool color_only) {
    program = create_program();
    // Without a program both lists stay empty, and the destructor returns early for the same
    // reason.
    if (!program) return;
    vertex_shaders.push_back(0);
    compile_shader_source(vertex_shaders.back(),
                          color_only ? color_vertex_source : basic_vertex_source, GL_VERTEX_SHADER);
    fragment_shaders.push_back(0);
    compile_shader_source(fragment_shaders.back(),
                          color_only ? color_fragment_source : basic_fragment_source,
                          GL_FRAGMENT_SHADER);
    glAttachShader(program, vertex_shaders.back());
    glAttachShader(program, fragment_shaders.back());
    glLinkProgram(program);
    // Leaves this program current: creating the second built-in replaces the first as the current
    // one.
    glUseProgram(program);
    print_info_log(program, true);
    check_linked(program, true, "the framework's own sources");
}

shader::~shader() {
    // Once the context is gone its objects went with it.
    if (!program || !has_gl_context()) return;
    // Zero entries mark adds that made no shader object, so there is nothing to detach or delete
    // for them.
    for (unsigned int s : vertex_shaders) {
        if (!s) continue;
        glDetachShader(program, s);
        glDeleteShader(s);
    }
    for (unsigned int s : fragment_shaders) {
        if (!s) continue;
        glDetachShader(program, s);
        glDeleteShader(s);
    }
    glDeleteProgram(program);
}

// Called after every add. Once both kinds are present, each later add links the program again with
// all the attached shaders and makes it current.
void shader::link_if_complete() {
    if (!program || vertex_shaders.empty() || fragment_shaders.empty()) return;
    glLinkProgram(program);
    glUseProgram(program);
    print_info_log(program, true);
}

void shader::add_vertex_shader(const char* name) {
    // A slot is added even when nothing gets compiled, so each call adds one entry and a 0 marks a
    // failure. A 0 is never attached.
    vertex_shaders.push_back(0);
    if (program) compile_shader_file(vertex_shaders.back(), name, GL_VERTEX_SHADER);
    if (vertex_shaders.back()) glAttachShader(program, vertex_shaders.back());
    link_if_complete();
    // The link is checked only when fragment_shaders is not empty, since otherwise
    // link_if_complete did not link.
    check_linked(program, !fragment_shaders.empty(), name ? name : "(null)");
}

void shader::add_fragment_shader(const char* name) {
    fragment_shaders.push_back(0);
    if (program) compile_shader_file(fragment_shaders.back(), name, GL_FRAGMENT_SHADER);
    if (fragment_shaders.back()) glAttachShader(program, fragment_shaders.back());
    link_if_complete();
    check_linked(program, !vertex_shaders.empty(), name ? name : "(null)");
}

void shader::add_random_shader() {
    fragment_shaders.push_back(0);
    // The 0 pushed above still counts as a fragment entry: in later adds it makes link_if_complete
    // link, although this program is 0 and that returns at once.
    if (!program) return;
    compile_shader_source(fragment_shaders.back(), random_source, GL_FRAGMENT_SHADER);
    glAttachShader(program, fragment_shaders.back());
    link_if_complete();
    check_linked(program, !vertex_shaders.empty(), "the random function");
}

void shader::add_uniform(unsigned char kind, const char* name) {
    uniform_kinds.push_back(kind);
    // With no program the location is -1. OpenGL ignores glUniform calls at location -1, so use
    // still reads the values for that uniform in their order.
    uniform_locations.push_back(program ? glGetUniformLocation(program, name) : -1);
}

// Values are read in the order the uniforms were added. After add_uniform(1,"p") and
// add_uniform(4,"t"), a call is use(0, 0.5, 1.0, 3). Float kinds must be passed as floating values
// and int kinds as ints, or va_arg reads the wrong type.
void shader::use(int first, ...) const {
    if (!program || !has_gl_context()) return;
    glUseProgram(program);
    va_list args;
    va_start(args, first);
    for (size_t i = 0; i < uniform_kinds.size(); ++i) {
        GLint at = uniform_locations[i];
        switch (uniform_kinds[i]) {
        case 0: {
            // A float passed through "..." is promoted to double, so it must be read as a double.
            float a = (float)va_arg(args, double);
            glUniform1f(at, a);
            break;
        }
        case 1: {
            float a = (float)va_arg(args, double);
            float b = (float)va_arg(args, double);
            glUniform2f(at, a, b);
            break;
        }
        case 2: {
            float a = (float)va_arg(args, double);
            float b = (float)va_arg(args, double);
            float c = (float)va_arg(args, double);
            glUniform3f(at, a, b, c);
            break;
        }
        case 3: {
            float a = (float)va_arg(args, double);
            float b = (float)va_arg(args, double);
            float c = (float)va_arg(args, double);
            float d = (float)va_arg(args, double);
            glUniform4f(at, a, b, c, d);
            break;
        }
        case 4: {
            int a = va_arg(args, int);
            glUniform1i(at, a);
            break;
        }
        case 5: {
            int a = va_arg(args, int);
            int b = va_arg(args, int);
            glUniform2i(at, a, b);
            break;
        }
        case 6: {
            int a = va_arg(args, int);
            int b = va_arg(args, int);
            int c = va_arg(args, int);
            glUniform3i(at, a, b, c);
            break;
        }
        case 7: {
            int a = va_arg(args, int);
            int b = va_arg(args, int);
            int c = va_arg(args, int);
            int d = va_arg(args, int);
            glUniform4i(at, a, b, c, d);
            break;
        }
        // Kinds 8 and above read no argument, so the arguments for the uniforms after them stay in
        // step.
        default:
            break;
        }
    }
    va_end(args);
}

void create_default_shaders() {
    // Without GLEW the program entry points are not there to call.
    if (!glew_started() || !(init_flags() & 0x10)) return;
    // Deletes any earlier built-ins first, so calling this a second time does not leak them.
    destroy_default_shaders();
    color_shader = new shader(true);
    basic_shader = new shader(false);
    builtins_made = true;
}

void destroy_default_shaders() {
    // Deletes only what create_default_shaders made, and leaves both pointers null afterwards.
    if (!builtins_made) return;
    delete color_shader;
    delete basic_shader;
    color_shader = nullptr;
    basic_shader = nullptr;
    builtins_made = false;
}

namespace parts {
// These parts hooks only pass the call on, so starting and stopping the built-ins behaves the same
// whichever way it is called.
void create_builtin_programs() {
    create_default_shaders();
}
void destroy_builtin_programs() {
    destroy_default_shaders();
}
} // namespace parts

} // namespace lumo
