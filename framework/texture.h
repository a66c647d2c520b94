// One OpenGL 2D texture from a named image, a bitmap or nothing, and the texture settings.
// Depends on: OpenGL and GLU, image (load_texture), maths, window (context check).
#pragma once

namespace lumo {

class bitmap;

// Settings read when a texture is made; existing textures keep theirs.
void set_texture_wrap(int mode);
void set_texture_filter(int filter);
// 0: mipmaps whenever asked; 1: only for power-of-two sizes; anything else: never.
void set_texture_mipmap(unsigned char mode);

class texture {
  public:
    unsigned int id = 0;
    char* name = nullptr;
    unsigned char* pixels = nullptr;
    int filter = 0;
    bool mipmapped = false;

    texture(const char* name, bool filter, bool mipmap);
    texture(const bitmap& bitmap, bool filter, bool mipmap, bool keep);
    explicit texture(bool filter);
    ~texture();
    texture(const texture&) = delete;
    texture& operator=(const texture&) = delete;

    void use() const;
    void generate_texture(bool filter, bool mipmap, unsigned short width, unsigned short height);

  private:
    void upload(const bitmap& bitmap);
};

} // namespace lumo
