// The fixed byte transform of bnd archives, shared by the framework's reader and the tools' writer.
// Depends on: nothing.
#pragma once

namespace lumo {

constexpr unsigned char bnd_key = 0xA7;

// Stored byte = rotate-left-3(byte) XOR 0xA7; restored = rotate-right-3(stored XOR 0xA7).
inline unsigned char bnd_store_byte(unsigned char plain) {
    return static_cast<unsigned char>(((plain << 3) | (plain >> 5)) ^ bnd_key);
}

inline unsigned char bnd_restore_byte(unsigned char stored) {
    unsigned char x = stored ^ bnd_key;
    return static_cast<unsigned char>((x >> 3) | (x << 5));
}

} // namespace lumo
