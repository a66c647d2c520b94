// The two fixed music files of the program: the menu theme and the episode-completion theme.
// Depends on nothing. The content build reads the file names from this header too.
#pragma once

#define CINDERVAST_MENU_MUSIC "content/music/embers.ogg"
#define CINDERVAST_COMPLETION_MUSIC "content/music/afterglow.ogg"

constexpr const char* menu_music_file = CINDERVAST_MENU_MUSIC;
constexpr const char* completion_music_file = CINDERVAST_COMPLETION_MUSIC;
