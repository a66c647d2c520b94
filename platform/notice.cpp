// The fatal-error notice and its test seam.
// Depends on: Xlib (to be filled in: the modal box).
#include "notice.h"

namespace platform {

namespace {
notice_handler current = nullptr;
}

void set_notice_handler(notice_handler handler) { current = handler; }

void show_notice(const char* caption, const char* text) {
    if (current) {
        current(caption, text);
        return;
    }
}

} // namespace platform
