// imf encoder (palette plus runs) and the tiny Netpbm reader that feeds it.
// Depends on: the standard library only.
#include "imf_writer.h"

#include <cstdint>
#include <map>
#include <stdexcept>

namespace lumo_tools {

// Writes one 0xFF for each whole 255 taken off, then the remainder as the last byte. For example,
// 600 becomes FF FF 5A (600 - 510 = 90), and exactly 255 becomes FF 00, so a reader can stop at
// the first byte below 0xFF.
void put_chain(std::vector<unsigned char>& out, unsigned long long value) {
    for (; value >= 255; value -= 255) out.push_back(0xFF);
    out.push_back(static_cast<unsigned char>(value));
}

namespace {
// Width and height each go into two big-endian header bytes, so a size outside 0..65535 is refused
// before any pixel is read.
void check_size(int width, int height) {
    if (width < 0 || width > 65535 || height < 0 || height > 65535)
        throw std::invalid_argument("imf size out of range");
}
} // namespace

std::vector<unsigned char> encode_imf(int width, int height, const unsigned char* rgba) {
    check_size(width, height);
    // The product is taken in size_t, so 65535 x 65535 does not overflow int.
    std::size_t count = std::size_t(width) * std::size_t(height);
    bool alpha = false;
    // The alpha flag is set by the first pixel whose alpha byte is not 255, and the scan stops
    // there. An empty picture counts as opaque.
    for (std::size_t i = 0; i < count && !alpha; ++i) alpha = rgba[i * 4 + 3] != 255;
    return encode_imf(width, height, rgba, alpha);
}

std::vector<unsigned char> encode_imf(int width, int height, const unsigned char* rgba,
                                      bool alpha) {
    check_size(width, height);
    std::size_t count = std::size_t(width) * std::size_t(height);

    // index_of maps a packed colour to its palette position. The palette keeps colours in the
    // order they first appear, which is the order they are written.
    std::map<std::uint32_t, std::size_t> index_of;
    std::vector<std::uint32_t> palette;
    std::vector<std::size_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = rgba + i * 4;
        if (!alpha && p[3] != 255)
            throw std::invalid_argument("imf without alpha given a pixel that is not opaque");
        // Packs R, G, B and A into one key with red in the high byte. Without alpha the low byte
        // is always 255, and the check above has already refused any pixel that is not opaque.
        std::uint32_t key = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                            std::uint32_t(p[2]) << 8 | (alpha ? p[3] : 255u);
        auto [it, added] = index_of.emplace(key, palette.size());
        if (added) palette.push_back(key);
        indices[i] = it->second;
    }

    // Header: the magic, width high and low bytes, height high and low bytes, the flag byte, then
    // the palette count as a chain.
    std::vector<unsigned char> out = {'i', 'm', 'f', '1'};
    out.push_back(static_cast<unsigned char>(width >> 8));
    out.push_back(static_cast<unsigned char>(width));
    out.push_back(static_cast<unsigned char>(height >> 8));
    out.push_back(static_cast<unsigned char>(height));
    out.push_back(alpha ? 1 : 0);
    put_chain(out, palette.size());
    for (std::uint32_t c : palette) {
        out.push_back(static_cast<unsigned char>(c >> 24));
        out.push_back(static_cast<unsigned char>(c >> 16));
        out.push_back(static_cast<unsigned char>(c >> 8));
        // Without alpha each palette entry is three bytes.
        if (alpha) out.push_back(static_cast<unsigned char>(c));
    }
    // Runs are found over the whole pixel sequence, not row by row. For example, indices 0 0 1
    // spread across a row end give the pairs (0,2) and (1,1). An index or run of 255 or more takes
    // extra bytes. An empty picture writes no pairs.
    for (std::size_t i = 0; i < count;) {
        std::size_t run = 1;
        while (i + run < count && indices[i + run] == indices[i]) ++run;
        put_chain(out, indices[i]);
        put_chain(out, run);
        i += run;
    }
    return out;
}

namespace {

// Header tokens of a Netpbm file: words separated by white space, '#' comments to line end.
class netpbm_header {
  public:
    // Holds a reference to the bytes, so they must outlive the header object. parse_netpbm keeps
    // both in one scope.
    explicit netpbm_header(const std::vector<unsigned char>& b) : bytes_(b) {}
    // A token ends only at white space, so a '#' in the middle of a word stays part of it.
    std::string word() {
        skip_space();
        std::string w;
        while (pos_ < bytes_.size() && !is_space(bytes_[pos_])) w += char(bytes_[pos_++]);
        if (w.empty()) throw std::runtime_error("netpbm: header ends early");
        return w;
    }
    int number() {
        std::string w = word();
        // Digits only and at most 6 of them: no sign reaches std::stoi, and 999999 fits in an int.
        // Size limits are checked later by the caller.
        if (w.size() > 6 || w.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("netpbm: bad number '" + w + "'");
        return std::stoi(w);
    }
    // The single white-space byte that ends the P6 header.
    void end_p6() {
        // P6 pixel data begins right after this one byte. skip_space is not used here, because the
        // first pixel byte may itself have a white-space or '#' value.
        if (pos_ >= bytes_.size() || !is_space(bytes_[pos_]))
            throw std::runtime_error("netpbm: header ends early");
        ++pos_;
    }
    // The line "ENDHDR" ends the P7 header.
    void end_line() {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
        // Consumes the rest of the ENDHDR line, including its newline. With no newline pos reaches
        // the end, and the pixel check then fails unless the picture is empty.
        if (pos_ < bytes_.size()) ++pos_;
    }
    std::size_t pos() const { return pos_; }

  private:
    static bool is_space(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    void skip_space() {
        while (pos_ < bytes_.size()) {
            // A comment runs up to the newline. The newline itself is left for the next pass to
            // consume as white space.
            if (bytes_[pos_] == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
            } else if (is_space(bytes_[pos_])) {
                ++pos_;
            } else {
                break;
            }
        }
    }
    const std::vector<unsigned char>& bytes_;
    std::size_t pos_ = 0;
};

} // namespace

rgba_image parse_netpbm(const std::vector<unsigned char>& bytes) {
    netpbm_header h(bytes);
    std::string magic = h.word();
    // The -1 values make a P7 header that lacks WIDTH, HEIGHT or MAXVAL fail the checks below.
    // DEPTH defaults to 3, which is what P6 needs.
    int width = -1, height = -1, depth = 3, maxval = -1;
    if (magic == "P6") {
        width = h.number();
        height = h.number();
        maxval = h.number();
        h.end_p6();
    } else if (magic == "P7") {
        // Keys are read until ENDHDR, and a repeated key overwrites the earlier value. The
        // TUPLTYPE value is read and discarded, so RGB versus RGB_ALPHA is decided by DEPTH alone.
        for (std::string key = h.word(); key != "ENDHDR"; key = h.word()) {
            if (key == "WIDTH")
                width = h.number();
            else if (key == "HEIGHT")
                height = h.number();
            else if (key == "DEPTH")
                depth = h.number();
            else if (key == "MAXVAL")
                maxval = h.number();
            else if (key == "TUPLTYPE")
                h.word();
            else
                throw std::runtime_error("netpbm: unknown header field " + key);
        }
        h.end_line();
    } else {
        throw std::runtime_error("netpbm: not a P6 or P7 file");
    }
    if (width < 0 || width > 65535 || height < 0 || height > 65535)
        throw std::runtime_error("netpbm: size out of range");
    if (maxval != 255) throw std::runtime_error("netpbm: MAXVAL must be 255");
    if (depth != 3 && depth != 4) throw std::runtime_error("netpbm: DEPTH must be 3 or 4");

    std::size_t count = std::size_t(width) * std::size_t(height);
    // pos never passes the end of bytes, so the subtraction cannot wrap. Extra bytes after the
    // pixels are ignored. For example, a 2 x 2 picture with DEPTH 4 needs 16 bytes.
    if (bytes.size() - h.pos() < count * depth) throw std::runtime_error("netpbm: pixels missing");
    rgba_image img;
    img.width = width;
    img.height = height;
    img.rgba.resize(count * 4);
    const unsigned char* src = bytes.data() + h.pos();
    for (std::size_t i = 0; i < count; ++i, src += depth) {
        for (int c = 0; c < 3; ++c) img.rgba[i * 4 + c] = src[c];
        // RGB input gets alpha 255, so the three-argument encode_imf writes such a picture without
        // alpha bytes.
        img.rgba[i * 4 + 3] = depth == 4 ? src[3] : 255;
    }
    return img;
}

} // namespace lumo_tools
