/*
 * Chooses the folder the game's data is read from and the one its saves go to. A data folder is
 * recognised by the menu file in it, looked up through pc::Dos. The save folder is the data folder
 * if a file can be created there, otherwise one under the user's own data folder.
 */
#include "app/lib/folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "app/lib/options.hpp"
#include "pc/dos.hpp"
#include "platform/data_files.hpp"

#ifndef QUOBS_INSTALLED_DATA_DIR
#define QUOBS_INSTALLED_DATA_DIR "/usr/local/share/zavid"
#endif
#ifndef QUOBS_DATA_DIR_FROM_BIN
#define QUOBS_DATA_DIR_FROM_BIN "../share/zavid"
#endif

namespace fs = std::filesystem;

namespace quobs::app {

namespace {

const std::string kMenuFile(data_files::menus);

}  // namespace

// The same lookup as the game's own file reads.
bool folder_has_file(const fs::path& dir, const std::string& name) {
  return pc::Dos(dir, dir).exists(name);
}

fs::path find_data_dir(const FolderInputs& in) {
  // Taken as given, without looking for the menu file; check_data_option is the function that
  // tests it.
  if (!in.data_option.empty()) return fs::path(in.data_option);
  if (folder_has_file(in.cwd, kMenuFile)) return in.cwd;
  fs::path beside = in.exe_dir / "data";
  // With an empty exe_dir, `beside` would be plain "data", a path relative to the current folder,
  // so it is not accepted.
  if (!in.exe_dir.empty() && folder_has_file(beside, kMenuFile)) return beside;
  return in.installed_dir;
}

void check_data_option(const std::string& dir) {
  if (dir.empty()) return;
  // With an error code passed, a failed lookup returns false instead of throwing, and so ends in
  // the same UsageError.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw UsageError("data folder '" + dir + "' does not exist");
  if (!folder_has_file(dir, kMenuFile))
    throw UsageError("data folder '" + dir + "' holds no " + std::string(kMenuFile));
}

bool folder_writable(const fs::path& dir) {
  fs::path probe = dir / (".zavid-write-test-" + std::to_string(::getpid()));
  // O_EXCL makes the open fail if the name already exists, so the unlink below removes only a file
  // made here.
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
  fs::create_directories(dir, ec);
  return dir;
}

fs::path executable_dir(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Where /proc gives no answer, argv0 is made absolute instead; with neither, the empty path
  // tells callers the folder is unknown.
  if (ec || exe.empty()) {
    if (!argv0 || !argv0[0]) return {};
    exe = fs::absolute(argv0, ec);
  }
  return exe.parent_path();
}

fs::path installed_data_dir(const fs::path& exe_dir) {
  if (!exe_dir.empty()) {
    // With the default macro, /opt/z/bin becomes /opt/z/share/zavid. The ".." is resolved in the
    // text alone, without following links.
    fs::path beside_bin = (exe_dir / QUOBS_DATA_DIR_FROM_BIN).lexically_normal();
    if (folder_has_file(beside_bin, kMenuFile)) return beside_bin;
  }
  return fs::path(QUOBS_INSTALLED_DATA_DIR);
}

}  // namespace quobs::app
