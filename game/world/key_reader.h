// Where the game reads held keys: the window's keyboard, unless a test or a tool puts its own
// reader in its place. Depends on: window (keys).
#pragma once
#include <cstddef>

// Non-zero while the key is held. The player, the play scene and the menus all read through it.
extern int (*player_key_reader)(int key);

// Whether any of the keys is held, as the key reader sees it.
template <std::size_t n> bool any_key_held(const int (&keys)[n]) {
    for (int k : keys)
        if (player_key_reader(k)) return true;
    return false;
}
