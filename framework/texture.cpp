// One OpenGL 2D texture from a named image, a bitmap or nothing, and the texture settings.
// Depends on: OpenGL and GLU, image (load_texture), maths, pixel layout, window (context check).
#include "texture.h"

#include "image.h"
#include "maths.h"
#include "pixel_layout.h"
#include "window.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstring>
#include <memory>

namespace lumo {

namespace {
int wrap_setting = GL_REPEAT;
int filter_setting = GL_LINEAR;
unsigned char mipmap_setting = 1;
} // namespace

void set_texture_wrap(int mode) {
    wrap_setting = mode;
}
void set_texture_filter(int filter) {
    filter_setting = filter;
}
void set_texture_mipmap(unsigned char mode) {
    mipmap_setting = mode;
}

texture::texture(const char* image_name, bool filter, bool mipmap) {
    // Load before taking ownership of anything: a bad palette index throws out of here.
    std::unique_ptr<bitmap> image(load_texture(image_name));
    if (image_name) {
        name = new char[std::strlen(image_name) + 1];
        std::strcpy(name, image_name);
    }
    if (image) {
        generate_texture(filter, mipmap, image->width, image->height);
        upload(*image);
    }
}

texture::texture(const bitmap& image, bool filter, bool mipmap, bool keep) {
    if (keep) {
        pixels = new unsigned char[image.size];
        if (image.size) std::memcpy(pixels, image.data, image.size);
    }
    generate_texture(filter, mipmap, image.width, image.height);
    upload(image);
}

texture::texture(bool filter) {
    generate_texture(filter, false, 0, 0);
}

texture::~texture() {
    delete[] name;
    delete[] pixels;
    // Once the context is gone its objects went with it.
    if (id && has_gl_context()) glDeleteTextures(1, &id);
}

void texture::use() const {
    glBindTexture(GL_TEXTURE_2D, id);
}

void texture::generate_texture(bool use_filter, bool mipmap, unsigned short width,
                               unsigned short height) {
    mipmapped = mipmap && (mipmap_setting == 0 || (mipmap_setting == 1 && is_power_of_two(width) &&
                                                   is_power_of_two(height)));
    int base = use_filter ? filter_setting : GL_NEAREST;
    filter = base;
    if (mipmapped) filter = base == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;

    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_setting);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_setting);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, base);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void texture::upload(const bitmap& image) {
    GLint components = image.alpha ? 4 : 3;
    GLenum format = image.alpha ? GL_RGBA : GL_RGB;
    // Bitmap rows carry no padding, whatever row length, skips or alignment the caller has set.
    pixel_layout tight(pixel_layout::unpack);
    if (mipmapped) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, image.width, image.height, format,
                          GL_UNSIGNED_BYTE, image.data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, components, image.width, image.height, 0, format,
                     GL_UNSIGNED_BYTE, image.data);
    }
}

} // namespace lumo
