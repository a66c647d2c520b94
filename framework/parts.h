// Hooks through which the window module starts and stops the framework's optional parts.
// Depends on: nothing; each part's module defines its hooks, the defaults do nothing.
#pragma once

namespace lumo::parts {

// Built-in programs (shader module), only once GLEW has started.
void create_builtin_programs();
void destroy_builtin_programs();
// Font atlas texture (text module).
void create_font();
void destroy_font();
// List of frame-copy textures (frame copy module).
void create_frame_copies();
void destroy_frame_copies();
// Screenshot handler (screenshot module); the step runs once per frame pump.
void create_screenshot();
void destroy_screenshot();
void screenshot_step();
// Archives (archive module): drop the one-frame caches; forget both paths at quit.
void drop_archive_caches();
void forget_archives();

} // namespace lumo::parts
