// Bitmaps, the BMP (24/32-bit, uncompressed) and imf (palette plus runs) readers, and loading.
// Depends on: archive (image bytes), file bounds, log (error lines), window (last error text).
#include "image.h"

#include "archive.h"
#include "file_bounds.h"
#include "log.h"
#include "window.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumo {

namespace {

std::size_t byte_count(unsigned short width, unsigned short height, bool alpha) {
    std::uint64_t n = std::uint64_t(width) * height * (alpha ? 4 : 3);
    if (n > UINT32_MAX) throw std::bad_alloc();
    return static_cast<std::size_t>(n);
}

// One failure: the error text always, the "LUMO Error: " line while logging is on. The error
// text, like every other of the framework's, is the line without its prefix and its '!'.
void report(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '!') text.pop_back();
    set_error_string(text.c_str());
    if (logging_enabled()) log_error << "LUMO Error: " << line << endl;
}

// What the messages call an image given as bytes, without a name.
const char* const unnamed = "Image data";

void report_truncated(const std::string& subject) {
    report(subject + " is truncated or damaged!");
}

// A header may claim far more pixels than its bytes could ever fill (an imf run paints up to
// 255 pixels a byte): 2^26 pixels, 256 MiB decoded, is the most an image may have, and more than
// any texture of the game needs. Any shape within that is fine.
constexpr std::uint64_t max_pixels = std::uint64_t(1) << 26;
// The bound on a loose image file is what the largest image can need (a 32-bit BMP).
static_assert(platform::max_image_bytes >= 54 + 4 * max_pixels);

bool refused_as_too_large(unsigned width, unsigned height, const std::string& subject) {
    if (std::uint64_t(width) * height <= max_pixels) return false;
    report(subject + " is too large!");
    return true;
}

// A bounded walk over the file's bytes.
class reader {
  public:
    reader(const unsigned char* file, std::size_t size, std::size_t pos)
        : file_(file), size_(size), pos_(pos) {}
    std::size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
    bool byte(unsigned char& out) {
        if (pos_ >= size_) return false;
        out = file_[pos_++];
        return true;
    }
    // One 0xFF byte per whole 255, then the rest as the ending byte.
    bool chain(std::uint64_t& out) {
        out = 0;
        for (unsigned char b;;) {
            if (!byte(b)) return false;
            out += b;
            if (b != 0xFF) return true;
        }
    }

  private:
    const unsigned char* file_;
    std::size_t size_;
    std::size_t pos_;
};

unsigned read_le16(const unsigned char* p) {
    return p[0] | unsigned(p[1]) << 8;
}
unsigned read_be16(const unsigned char* p) {
    return unsigned(p[0]) << 8 | p[1];
}

bitmap* read_bmp(const unsigned char* file, std::size_t size, const std::string& subject) {
    constexpr std::size_t header = 54;
    if (!file || size < header) {
        report_truncated(subject);
        return nullptr;
    }
    unsigned width = read_le16(file + 18);
    unsigned height = read_le16(file + 22);
    unsigned bits = file[28];
    if (bits != 24 && bits != 32) {
        report("Bitmap format " + std::to_string(bits) + " bits per pixel not supported!");
        return nullptr;
    }
    if (refused_as_too_large(width, height, subject)) return nullptr;
    std::uint64_t pixel_bytes = bits / 8;
    std::uint64_t row_bytes = width * pixel_bytes + (bits == 24 ? width % 4 : 0);
    // The last row's padding is never read, so it need not be there.
    if (height > 0 && width > 0 && header + (height - 1) * row_bytes + width * pixel_bytes > size) {
        report_truncated(subject);
        return nullptr;
    }
    std::unique_ptr<bitmap> out(new bitmap(width, height, true));
    for (unsigned row = 0; row < height; ++row) {
        const unsigned char* src = file + header + row * row_bytes;
        unsigned char* dst = out->data + std::size_t(height - 1 - row) * width * 4;
        for (unsigned x = 0; x < width; ++x, src += pixel_bytes, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = bits == 32 ? src[3] : 255;
        }
    }
    return out.release();
}

bitmap* read_imf(const unsigned char* file, std::size_t size, const std::string& subject) {
    constexpr std::size_t header = 9;
    if (!file || size < header) {
        report_truncated(subject);
        return nullptr;
    }
    unsigned short width = static_cast<unsigned short>(read_be16(file + 4));
    unsigned short height = static_cast<unsigned short>(read_be16(file + 6));
    if (refused_as_too_large(width, height, subject)) return nullptr;
    std::size_t entry_bytes = file[8] ? 4 : 3;
    reader in(file, size, header);

    std::uint64_t count = 0;
    if (!in.chain(count) || count > in.remaining() / entry_bytes) {
        report_truncated(subject);
        return nullptr;
    }
    std::vector<std::uint32_t> palette;
    try {
        palette.reserve(count);
    } catch (const std::bad_alloc&) {
        report("Allocation error while loading image!");
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned char c[4] = {0, 0, 0, 255};
        for (std::size_t k = 0; k < entry_bytes; ++k) in.byte(c[k]); // fits: checked above
        std::uint32_t rgba;
        std::memcpy(&rgba, c, 4);
        palette.push_back(rgba);
    }

    const std::uint64_t pixels = std::uint64_t(width) * height;
    // A pair of b bytes paints fewer than 255 * b pixels: too few bytes left cannot fill it.
    std::size_t left = in.remaining();
    if (pixels > 0 && left < SIZE_MAX / 255 && pixels > 255 * std::uint64_t(left)) {
        report_truncated(subject);
        return nullptr;
    }
    std::unique_ptr<bitmap> out(new bitmap(width, height, true));
    for (std::uint64_t done = 0; done < pixels;) {
        std::uint64_t index = 0, run = 0;
        if (!in.chain(index) || !in.chain(run)) {
            report_truncated(subject);
            return nullptr;
        }
        if (run == 0) continue;
        // Passes to the caller, in our own words: a library's text would name neither the image
        // nor the fault.
        if (index >= palette.size())
            throw std::out_of_range(subject + " is damaged: palette index " +
                                    std::to_string(index) + " beyond a palette of " +
                                    std::to_string(palette.size()));
        std::uint32_t rgba = palette[index];
        if (run > pixels - done) run = pixels - done; // never paint past the last pixel
        unsigned char* dst = out->data + done * 4;
        for (std::uint64_t i = 0; i < run; ++i, dst += 4) std::memcpy(dst, &rgba, 4);
        done += run;
    }
    return out.release();
}

} // namespace

bitmap::bitmap(unsigned short width, unsigned short height, bool alpha)
    : alpha(alpha), width(width), height(height),
      size(static_cast<unsigned int>(byte_count(width, height, alpha))),
      data(new unsigned char[size]) {}

bitmap::bitmap(const unsigned char* bytes, unsigned short width, unsigned short height, bool alpha)
    : bitmap(width, height, alpha) {
    if (size) std::memcpy(data, bytes, size);
}

bitmap::bitmap(const bitmap& other) : bitmap(other.data, other.width, other.height, other.alpha) {}

bitmap::~bitmap() {
    delete[] data;
}

bitmap* parse_bmp(const unsigned char* file) {
    return read_bmp(file, SIZE_MAX, unnamed);
}
bitmap* parse_imf(const unsigned char* file) {
    return read_imf(file, SIZE_MAX, unnamed);
}
bitmap* parse_bmp(const unsigned char* file, std::size_t size) {
    return read_bmp(file, size, unnamed);
}
bitmap* parse_imf(const unsigned char* file, std::size_t size) {
    return read_imf(file, size, unnamed);
}

bitmap* load_texture(const char* name) {
    std::vector<unsigned char> file;
    bool from_archive = false;
    if (!name || !read_through_archive(bnd_archive::image, name, file, from_archive)) {
        report(std::string("Couldn't load texture from ") + (name ? name : "(null)") + "!");
        return nullptr;
    }
    const std::string subject =
        from_archive ? std::string(name) + " in " + bnd_path(bnd_archive::image) : name;
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M')
        return read_bmp(file.data(), file.size(), subject);
    if (file.size() >= 4 && std::memcmp(file.data(), "imf1", 4) == 0)
        return read_imf(file.data(), file.size(), subject);
    report(subject + " is not of a supported file format");
    return nullptr;
}

} // namespace lumo
