// GLSL programs from archived or loose sources, uniforms by kind, the built-in programs.
// Depends on: GLEW (OpenGL 2.0), archive, the loggers, window (error text, context).
#pragma once
#include <vector>

namespace lumo {

// Uniform kinds: 0 float, 1 vec2, 2 vec3, 3 vec4 (values passed as doubles), 4 int, 5 ivec2,
// 6 ivec3, 7 ivec4 (values passed as ints); 8 and above take no values.
class shader {
  public:
    unsigned int program = 0;
    std::vector<unsigned int> vertex_shaders;
    std::vector<unsigned int> fragment_shaders;
    std::vector<int> uniform_locations;
    std::vector<unsigned char> uniform_kinds;

    shader();
    shader(const char* vertex, const char* fragment, bool random);
    // The built-in colour-only (true) or texture-times-colour (false) program.
    explicit shader(bool color_only);
    ~shader();
    shader(const shader&) = delete;
    shader& operator=(const shader&) = delete;

    void add_vertex_shader(const char* name);
    void add_fragment_shader(const char* name);
    void add_random_shader();
    void add_uniform(unsigned char kind, const char* name);
    // The first argument is not read (pass 0); then the values of every registered uniform.
    // It is an int: the argument list may only start after a parameter that is not promoted.
    void use(int, ...) const;

  private:
    void link_if_complete();
};

extern shader* color_shader;
extern shader* basic_shader;

void set_shader_logging(bool on);
void create_default_shaders();
void destroy_default_shaders();

// Internal to the framework.
void compile_shader_file(unsigned int& slot, const char* name, unsigned int type);
void compile_shader_source(unsigned int& slot, const char* text, unsigned int type);
void print_info_log(unsigned int object, bool is_program);

} // namespace lumo
