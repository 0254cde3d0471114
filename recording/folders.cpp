/*
 * Works out where data files are read from and where scores and screenshots go, from options,
 * environment values and what is on the disk. The functions keep no state between calls and take
 * the environment values as arguments. A folder is recognised as a data folder by the menu file in
 * it, and installed_data_dir starts from the folder that executable_dir finds.
 */
#include "recording/folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/data_files.hpp"
#include "pc/dos.hpp"
#include "recording/user_input.hpp"

#ifndef QUOBS_INSTALLED_DATA_DIR
#define QUOBS_INSTALLED_DATA_DIR "/usr/local/share/zavid"
#endif
#ifndef QUOBS_DATA_DIR_FROM_BIN
#define QUOBS_DATA_DIR_FROM_BIN "../share/zavid"
#endif

namespace fs = std::filesystem;

namespace quobs::recording {

namespace {

const std::string kMenuFile(data_files::menus);

}  // namespace

fs::path find_pictures_dir(const char* xdg_pictures_dir, const char* xdg_config_home,
                           const char* home, const fs::path& save_dir) {
  // With an error code, a folder that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  if (xdg_pictures_dir && xdg_pictures_dir[0] == '/') return xdg_pictures_dir;
  std::string home_dir = home && home[0] == '/' ? home : "";
  fs::path config = xdg_config_home && xdg_config_home[0] == '/' ? fs::path(xdg_config_home)
                    : !home_dir.empty()                          ? fs::path(home_dir) / ".config"
                                                                 : fs::path();
  if (!config.empty()) {
    // A line such as XDG_PICTURES_DIR="$HOME/Bilder".
    std::ifstream in(config / "user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
      const std::string key = "XDG_PICTURES_DIR=\"";
      // The key ends in a quote itself, so a line that is only the key would pass the last test;
      // the size test drops it before the length below goes under zero.
      if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      // With home /home/player, "$HOME/Bilder" becomes /home/player/Bilder. Without a usable home
      // the value keeps its "$" and fails the test for a leading slash.
      if (value.rfind("$HOME", 0) == 0 && !home_dir.empty()) value.replace(0, 5, home_dir);
      if (!value.empty() && value[0] == '/' && fs::is_directory(value, ec)) return value;
    }
  }
  if (!home_dir.empty() && fs::is_directory(fs::path(home_dir) / "Pictures", ec))
    return fs::path(home_dir) / "Pictures";
  return save_dir;
}

// The same lookup as the game's own file reads.
bool folder_has_file(const fs::path& dir, const std::string& name) {
  return pc::Dos(dir, dir).exists(name);
}

fs::path find_data_dir(const FolderInputs& in) {
  if (!in.data_option.empty()) return fs::path(in.data_option);
  if (folder_has_file(in.cwd, kMenuFile)) return in.cwd;
  fs::path beside = in.exe_dir / "data";
  // An empty exe_dir would turn `beside` into "data" under the current directory, hence the test
  // for it.
  if (!in.exe_dir.empty() && folder_has_file(beside, kMenuFile)) return beside;
  return in.installed_dir;
}

void check_data_option(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw UsageError("data folder '" + dir + "' does not exist");
  if (!folder_has_file(dir, kMenuFile))
    throw UsageError("data folder '" + dir + "' holds no " + std::string(kMenuFile));
}

void check_data_files(const pc::Dos& dos) {
  std::vector<std::string_view> names(data_files::shipped.begin(), data_files::shipped.end());
  names.push_back(data_files::high_scores);
  for (std::string_view name : names) {
    auto path = dos.find(name);
    std::error_code ec;
    // On failure file_size returns the largest possible number, which would look too large; `!ec`,
    // read after the call, leaves such a file to pass.
    if (path && fs::file_size(*path, ec) > pc::Dos::kFileLimitBytes && !ec)
      throw UsageError("data file '" + path->string() + "' is larger than " +
                       std::to_string(pc::Dos::kFileLimitBytes >> 20) + " MiB");
  }
}

bool folder_writable(const fs::path& dir) {
  fs::path probe = dir / (".zavid-write-test-" + std::to_string(::getpid()));
  // O_EXCL makes the open fail on an existing file, so the unlink below removes only the file made
  // here.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

fs::path find_save_dir(const fs::path& data_dir, const char* xdg_data_home, const char* home) {
  if (folder_writable(data_dir)) return data_dir;
  fs::path dir;
  // An empty or relative XDG value is to be ignored.
  if (xdg_data_home && xdg_data_home[0] == '/')
    dir = fs::path(xdg_data_home) / "zavid";
  else if (home && home[0])
    dir = fs::path(home) / ".local" / "share" / "zavid";
  else
    return data_dir;  // nowhere better: writes there fail like any file error
  std::error_code ec;
  // The result is not examined: the path is returned even when the folder could not be made.
  fs::create_directories(dir, ec);
  return dir;
}

fs::path executable_dir(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    if (!argv0 || !argv0[0]) return {};
    // This resolves against the current directory, so it holds only while that is still the one
    // the program was started in.
    exe = fs::absolute(argv0, ec);
  }
  return exe.parent_path();
}

fs::path installed_data_dir(const fs::path& exe_dir) {
  if (!exe_dir.empty()) {
    // From /opt/zavid/bin the default gives /opt/zavid/share/zavid; the ".." is folded in the text
    // alone, without following links.
    fs::path beside_bin = (exe_dir / QUOBS_DATA_DIR_FROM_BIN).lexically_normal();
    if (folder_has_file(beside_bin, kMenuFile)) return beside_bin;
  }
  return fs::path(QUOBS_INSTALLED_DATA_DIR);
}

}  // namespace quobs::recording
