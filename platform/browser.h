// Opening an address in the user's default browser through the desktop's opener program.
// Depends on: posix_spawn; the opener (xdg-open) found on the PATH.
#pragma once

namespace platform {

// Starts the opener with the address as its only argument (never through a shell) and returns
// without waiting; failures are ignored.
void open_address(const char* address);

// Replaces the opener program (tests); null restores "xdg-open".
void set_address_opener(const char* program);

} // namespace platform
