// Who made the game and where its page is. Depends on: std::filesystem.
#include "scenes/maker.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

std::string maker_web_address() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    // When the working folder cannot be read, the path is built from "/" instead.
    if (ec) folder = "/";
    const std::string path = (folder / maker_page_file).generic_string();
    std::string address = "file://";
    for (unsigned char c : path) {
        // The test goes byte by byte, so each byte of a multi-byte character is encoded on its
        // own.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            address += char(c);
        } else {
            char hex[4];
            // Four bytes hold "%", two hex digits and the terminator; a space (0x20) becomes
            // "%20".
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            address += hex;
        }
    }
    return address;
}
