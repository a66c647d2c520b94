// Do-nothing defaults for the optional parts' hooks; a module that owns a part overrides them.
// Depends on: the linker's weak symbols.
#include "parts.h"

#define LUMO_WEAK __attribute__((weak))

namespace lumo::parts {
LUMO_WEAK void create_builtin_programs() {}
LUMO_WEAK void destroy_builtin_programs() {}
LUMO_WEAK void create_font() {}
LUMO_WEAK void destroy_font() {}
LUMO_WEAK void create_frame_copies() {}
LUMO_WEAK void destroy_frame_copies() {}
LUMO_WEAK void create_screenshot() {}
LUMO_WEAK void destroy_screenshot() {}
LUMO_WEAK void screenshot_step() {}
LUMO_WEAK void drop_archive_caches() {}
LUMO_WEAK void forget_archives() {}
} // namespace lumo::parts
