// The fatal-error notice: a modal box with a caption, a text and one OK button.
// Depends on: Xlib when a display is there; nothing otherwise.
#pragma once

namespace platform {

using notice_handler = void (*)(const char* caption, const char* text);

// Shows the notice and returns once it is confirmed; without a display it returns at once.
void show_notice(const char* caption, const char* text);

// Replaces the box (tests); null restores the real one.
void set_notice_handler(notice_handler handler);

} // namespace platform
