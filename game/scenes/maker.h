// Who made the game and where its page is: the splash label, the credits and the credits
// page's item that opens the page. Depends on: nothing (maker.cpp: std::filesystem).
#pragma once
#include <string>

// Short enough that "Plumwerk by " and the name fit the splash window at its text size.
constexpr const char* maker_name = "Cindervast";

// The game has no web site: the README that the build copies into the game folder stands in
// for it.
constexpr const char* maker_page_file = "README.md";
// What the credits page shows for that page.
constexpr const char* maker_page_text = "Open the README";

// "file://" and the absolute path of maker_page_file in the game folder, which is the working
// folder (the game finds content/ there too); characters outside the unreserved set and "/"
// are percent-encoded.
std::string maker_web_address();
