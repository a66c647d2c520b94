// Where the game reads held keys: the window's keyboard, unless a test or a tool puts its own
// reader in its place. Depends on: window (keys).
#include "world/key_reader.h"

#include "window.h"

int (*player_key_reader)(int key) = lumo::get_key;
