// The tightly packed pixel layout the framework's transfers rely on, set for one transfer and the
// caller's own pack or unpack state restored afterwards. Depends on: GLEW, window (GLEW started).
#pragma once
#include "window.h"

#include <GL/glew.h>

namespace lumo {

class pixel_layout {
  public:
    enum direction { pack, unpack };

    explicit pixel_layout(direction d) : d_(d) {
        const GLenum* names = d == pack ? pack_names : unpack_names;
        for (int i = 0; i < count; ++i) glGetIntegerv(names[i], &saved_[i]);
        // A bound pixel buffer would turn the caller's pointer into an offset into it.
        buffers_ =
            glew_started() && glBindBuffer && (GLEW_VERSION_2_1 || GLEW_ARB_pixel_buffer_object);
        if (buffers_) {
            glGetIntegerv(d == pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING,
                          &buffer_);
            glBindBuffer(target(), 0);
        }
        for (int i = 0; i < count; ++i) glPixelStorei(names[i], names[i] == alignment() ? 1 : 0);
    }
    ~pixel_layout() {
        const GLenum* names = d_ == pack ? pack_names : unpack_names;
        for (int i = 0; i < count; ++i) glPixelStorei(names[i], saved_[i]);
        if (buffers_) glBindBuffer(target(), static_cast<GLuint>(buffer_));
    }
    pixel_layout(const pixel_layout&) = delete;
    pixel_layout& operator=(const pixel_layout&) = delete;

  private:
    static constexpr int count = 6;
    static constexpr GLenum pack_names[count] = {GL_PACK_SWAP_BYTES,  GL_PACK_LSB_FIRST,
                                                 GL_PACK_ROW_LENGTH,  GL_PACK_SKIP_ROWS,
                                                 GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT};
    static constexpr GLenum unpack_names[count] = {GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST,
                                                   GL_UNPACK_ROW_LENGTH,  GL_UNPACK_SKIP_ROWS,
                                                   GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
    GLenum alignment() const { return d_ == pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT; }
    GLenum target() const { return d_ == pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER; }

    direction d_;
    GLint saved_[count] = {};
    bool buffers_ = false;
    GLint buffer_ = 0;
};

} // namespace lumo
