// Screenshots: the per-frame save state machine and the BMP writer.
// Depends on: window (resolution, get_key), loggers, OpenGL glReadPixels, pixel layout, parts,
// the platform's safe file writing.
#include "screenshot.h"

#include "log.h"
#include "parts.h"
#include "pixel_layout.h"
#include "regular_file.h"
#include "window.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace lumo {

screenshot_c* screenshot = nullptr;

namespace {
constexpr int key_f5 = key::f5;
constexpr int key_f12 = key::f12;
constexpr const char* numbered = "screenshots/%.4i.bmp";

void put16(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* at, std::uint32_t v) {
    put16(at, v);
    put16(at + 2, v >> 16);
}
} // namespace

screenshot_c::screenshot_c()
    : name{}, width(0), height(0), half(0), pad(0), step(0), latch(false), picked(-1) {}

screenshot_c::~screenshot_c() {
    finish_saving();
}

void screenshot_c::take_screenshot(const char* file_name) {
    finish_saving();
    proceed_saving(-1, file_name);
}

void screenshot_c::take_screenshot(int number) {
    finish_saving();
    proceed_saving(number, nullptr);
}

void screenshot_c::handle_screenshots() {
    if (step != 0) proceed_saving(-1, nullptr);
    if (get_key(key_f5) || get_key(key_f12)) {
        if (!latch) {
            take_screenshot(-1);
            latch = true;
        }
    } else {
        latch = false;
    }
}

void screenshot_c::finish_saving() {
    if (step == 0) return;
    while (proceed_saving(-1, nullptr)) {
    }
}

void screenshot_c::free_resources() {
    step = 0;
    pixels.reset();
    out.reset();
}

bool screenshot_c::proceed_saving(int number, const char* file_name) {
    switch (step) {
    case 0: {
        picked = -1;
        width = resolution ? resolution->first : 0;
        height = resolution ? resolution->second : 0;
        // Zeroed, so a read-back that cannot happen (no context) writes black, not stale memory.
        pixels.reset(new unsigned char[static_cast<std::size_t>(width) * height * 4]());
        if (has_gl_context()) {
            // The buffer holds tightly packed rows, whatever the caller's pack state says.
            pixel_layout tight(pixel_layout::pack);
            glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels.get());
        }
        if (number >= 0) {
            std::snprintf(name, sizeof name, numbered, number);
            step = 2;
        } else if (file_name) {
            // A name the field cannot hold is refused whole rather than cut to another file's
            // name: the empty name fails when the file is made.
            if (std::strlen(file_name) < sizeof name) {
                std::strcpy(name, file_name);
            } else {
                name[0] = '\0';
            }
            step = 2;
        } else {
            step = 1;
        }
        return true;
    }
    case 1:
        if (!pick_number(0)) return all_numbers_taken();
        step = 2;
        return true;
    case 2: {
        bool replaced_link = false;
        if (picked >= 0) {
            // The number was free a frame ago; whatever took it since (a second copy of the game,
            // any program) keeps its file, and the picture goes to the next free number.
            bool taken = false;
            while (!(out = platform::create_write_stream(name, taken)) && taken)
                if (!pick_number(picked + 1)) return all_numbers_taken();
        } else {
            out = platform::open_write_stream(name, replaced_link);
        }
        if (!out) {
            set_error_string("Couldn't make a file for a screenshot");
            if (logging_enabled()) {
                log_error << "LUMO Error: Couldn't make a file for a screenshot!" << endl;
            }
            free_resources();
            return false;
        }
        if (replaced_link && logging_enabled())
            log << "LUMO: Replaced the symbolic link " << name << " with a plain file" << endl;
        step = 3;
        return true;
    }
    case 3: {
        pad = static_cast<std::uint8_t>(width % 4);
        const std::uint32_t data_size = (3 * width + pad) * height;
        unsigned char header[54] = {'B', 'M'};
        put32(header + 2, data_size + 54);
        put32(header + 10, 54);
        put32(header + 14, 40);
        put32(header + 18, width);
        put32(header + 22, height);
        put16(header + 26, 1);
        put16(header + 28, 24);
        put32(header + 34, data_size);
        out->write(reinterpret_cast<const char*>(header), sizeof header);
        step = 4;
        return true;
    }
    case 4:
        half = height / 2;
        write_rows(0, half);
        step = 5;
        return true;
    case 5:
        write_rows(half, height);
        step = 6;
        return true;
    default:
        // A full disk or a failed close must not pass for a picture: a short file the save made
        // goes (one it wrote over stays, cut short).
        if (!platform::close_write_stream(*out, name)) {
            set_error_string("Couldn't write a screenshot");
            if (logging_enabled())
                log_error << "LUMO Error: Couldn't write the screenshot '" << name << "'!" << endl;
            free_resources();
            return false;
        }
        if (logging_enabled()) log << "LUMO: Screenshot '" << name << "' taken" << endl;
        free_resources();
        return false;
    }
}

bool screenshot_c::pick_number(int first) {
    // A name is taken whatever is there: a dangling link would carry the picture elsewhere.
    for (picked = first; picked <= 9999; ++picked) {
        std::snprintf(name, sizeof name, numbered, picked);
        if (!platform::name_taken(name)) return true;
    }
    return false;
}

bool screenshot_c::all_numbers_taken() {
    set_error_string("Couldn't take a screenshot");
    if (logging_enabled()) log_error << "LUMO Error: Couldn't take a screenshot!" << endl;
    free_resources();
    return false;
}

void screenshot_c::write_rows(std::uint32_t first, std::uint32_t end) {
    std::vector<char> row(3 * static_cast<std::size_t>(width) + pad, 0);
    for (std::uint32_t y = first; y < end; ++y) {
        const unsigned char* src = pixels.get() + static_cast<std::size_t>(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<char>(src[4 * x + 2]);
            row[3 * x + 1] = static_cast<char>(src[4 * x + 1]);
            row[3 * x + 2] = static_cast<char>(src[4 * x]);
        }
        out->write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

void create_screenshot() {
    delete screenshot;
    screenshot = new screenshot_c;
}

void destroy_screenshot() {
    // Null first: the handler is gone for everyone while its destructor completes the save.
    screenshot_c* handler = screenshot;
    screenshot = nullptr;
    delete handler;
}

namespace parts {
void create_screenshot() {
    lumo::create_screenshot();
}
void destroy_screenshot() {
    lumo::destroy_screenshot();
}
void screenshot_step() {
    if (lumo::screenshot) lumo::screenshot->handle_screenshots();
}
} // namespace parts

} // namespace lumo
