// The names of the game's files. They are looked up without regard to the
// case of their letters, so the two spellings of the wave file and of the
// archive name the same files.
#pragma once

#include <array>
#include <string_view>

namespace quobs::data_files {

constexpr std::string_view menus = "menu.qob";
constexpr std::string_view waves = "aims.qob";
constexpr std::string_view waves_for_codes = "AIMS.QOB";  // as the wave-code search opens it
constexpr std::string_view archive = "graphics.gfx";
constexpr std::string_view archive_for_sheet = "graphics.Gfx";  // as the sheet is opened
// The palette is asked for by its name; ".RGB" is appended to find its file.
constexpr std::string_view palette = "zavid";
constexpr std::string_view palette_file = "zavid.RGB";
constexpr std::string_view high_scores = "zavid.hsc";

// The files a game folder holds before its first run (the high-score file
// is made on the way). The build reads this list, and the file names of
// the constants it names, from here (cmake/DataFiles.cmake).
constexpr std::array<std::string_view, 4> shipped = {menus, waves, archive, palette_file};

// The pictures in the archive.
constexpr std::string_view sheet = "mapzirt.pcx";
constexpr std::string_view title = "zavid.pcx";
constexpr std::array<std::string_view, 3> backdrops = {"quobback.pcx", "quobbck2.pcx",
                                                       "quobbck3.pcx"};

}  // namespace quobs::data_files
