// Where the game finds its data files and keeps its high-score file.
#pragma once

#include <filesystem>
#include <string>

#include "pc/dos.hpp"

namespace quobs::recording {

struct FolderInputs {
  std::string data_option;              // --data, empty when not given
  std::filesystem::path cwd;            // the current directory
  std::filesystem::path exe_dir;        // folder of the running executable
  std::filesystem::path installed_dir;  // <prefix>/share/zavid
};

// --data when given; else the current directory when it holds the menu
// file (any case); else "data" beside the executable when it holds it;
// else the installed data folder.
std::filesystem::path find_data_dir(const FolderInputs& in);

// Refuses (UsageError) a data folder given with --data (or the config
// file) that does not exist or holds no menu file; an empty `dir` passes.
void check_data_option(const std::string& dir);

// Refuses (UsageError) a data file, or the high-score file, that the game
// would find in the folders of `dos` and that is larger than any such file
// can be: named before the run starts rather than read.
void check_data_files(const pc::Dos& dos);

// The data folder when files can be made there, else $XDG_DATA_HOME/zavid
// (default ~/.local/share/zavid), created when needed.
std::filesystem::path find_save_dir(const std::filesystem::path& data_dir,
                                    const char* xdg_data_home, const char* home);

// Where F12 screenshots go: $XDG_PICTURES_DIR when set (absolute); else
// the XDG_PICTURES_DIR line of the user's user-dirs.dirs
// ($XDG_CONFIG_HOME, default ~/.config) when that folder exists; else
// ~/Pictures when it exists; else the save folder.
std::filesystem::path find_pictures_dir(const char* xdg_pictures_dir, const char* xdg_config_home,
                                        const char* home, const std::filesystem::path& save_dir);

// Whether a file can be created in `dir` (tried for real: permission bits
// say nothing to root or on read-only mounts).
bool folder_writable(const std::filesystem::path& dir);

// True when `dir` holds a file named `name`, matched without regard to case.
bool folder_has_file(const std::filesystem::path& dir, const std::string& name);

// The folder of the running executable (from /proc/self/exe, else argv[0]).
std::filesystem::path executable_dir(const char* argv0);

// The installed data folder: where an installation puts it relative to the
// executable in `exe_dir` when it holds the menu file there (so a copy
// installed under another prefix, or moved, finds its own data), else the
// folder compiled into the program.
std::filesystem::path installed_data_dir(const std::filesystem::path& exe_dir);

}  // namespace quobs::recording
