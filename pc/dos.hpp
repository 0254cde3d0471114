// DOS services of the emulated PC: files looked up without regard to the
// case of their names, and the run-time error numbers that every failing
// service raises.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quobs::pc {

// Error numbers of the run-time system that the game can meet.
namespace err {
constexpr int16_t illegal_function_call = 5;  // argument outside a service's range
constexpr int16_t overflow = 6;
constexpr int16_t out_of_memory = 7;
constexpr int16_t subscript_out_of_range = 9;
constexpr int16_t division_by_zero = 11;
constexpr int16_t out_of_string_space = 14;
constexpr int16_t bad_file_name_or_number = 52;
constexpr int16_t file_not_found = 53;
constexpr int16_t bad_file_mode = 54;
constexpr int16_t device_io_error = 57;
constexpr int16_t disk_full = 61;
constexpr int16_t input_past_end = 62;
constexpr int16_t bad_file_name = 64;
constexpr int16_t too_many_files = 67;
constexpr int16_t permission_denied = 70;
constexpr int16_t disk_not_ready = 71;
constexpr int16_t disk_media_error = 72;
constexpr int16_t path_file_access_error = 75;
constexpr int16_t path_not_found = 76;
}  // namespace err

// A failed system service. Nothing catches it but the error trap, which
// shows the error screen with `number`. what() is the reason ("no such
// file", "COLOR line without ':'"); `context` says what was being done, as
// far as it is known: "cannot open /home/a/quobs/graphics.gfx", or a file
// and line, "/home/a/quobs/menu.qob line 14". The readers of the data
// files fill it in on the way out when it is still empty.
class DosError : public std::runtime_error {
 public:
  DosError(int16_t number, const std::string& what, std::string context = {});
  int16_t number;
  std::string context;
  // "CONTEXT: REASON", or the reason alone.
  std::string message() const;
};

[[noreturn]] void raise_error(int16_t number, std::string_view what = {},
                              std::string_view context = {});

// Maps an errno value to the run-time error number.
int16_t error_from_errno(int e);

// What start-up found out about keeping a file of the save folder.
struct SavedFile {
  bool kept = true;
  // When it is not kept: what stands in the way and where, as a line for
  // the player ("/home/a/zavid.hsc is read-only: scores won't be kept").
  std::string why;
};

// The file system as the game sees it. Reads look first in the save
// folder (a player's own copy of a file wins), then in the data folder;
// writes and deletions go to the save folder. Both default to the current
// directory. Names are matched without regard to case.
class Dos {
 public:
  // The most a file may hold: far more than any data file or table the
  // game makes. A larger one is refused rather than read.
  static constexpr size_t kFileLimitBytes = size_t{16} << 20;

  Dos() = default;
  Dos(std::filesystem::path data_dir, std::filesystem::path save_dir);

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& save_dir() const { return save_dir_; }

  // Where `name` is found for reading, if anywhere.
  std::optional<std::filesystem::path> find(std::string_view name) const;
  // The path to name `name` by in a message: where it is found, else where
  // it was looked for in the data folder, the name in lower case (the
  // spelling a player knows the file by; any case would have been found).
  std::string shown_path(std::string_view name) const;
  // Where `name` lives in the save folder (an existing file of any case, or
  // the name as given).
  std::filesystem::path save_path(std::string_view name) const;

  // The whole file; raises 53 when it is not there, with the context
  // "cannot open DATA/name (in any letter case)", and 7 when it holds more
  // than kFileLimitBytes.
  std::vector<uint8_t> read_file(std::string_view name) const;
  // Called as each file is read: a host that must hand control back now
  // and then (a browser page, whose one thread the game's start-up would
  // hold) takes its turn there.
  void on_read(std::function<void()> hook) { read_hook_ = std::move(hook); }
  // The whole file as text.
  std::string read_text(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Length in bytes of the file in the save folder, or -1 when missing.
  int64_t saved_length(std::string_view name) const;
  // Creates an empty file in the save folder unless something is there
  // under that name (never through a link).
  void create_if_missing(std::string_view name) const;
  // Replaces the file in the save folder with `bytes` so that a crash or a
  // full disk at any moment leaves either the old file or the new one:
  // write a new temporary file beside it (created afresh, never through a
  // link planted there), flush it to disk, rename it over.
  void replace_file(std::string_view name, const std::vector<uint8_t>& bytes) const;
  void remove_file(std::string_view name) const;

  // A file the game keeps between runs (the high-score table), looked at
  // once at start-up. Missing: created, from the copy in the data folder
  // when the save folder is another one and the data folder holds one,
  // else empty. A link to a regular file: read and written through to the
  // file it names. A file that cannot be written (read-only, in a
  // read-only folder, a link to nothing, or a missing one that cannot be
  // made there) is read and then held in memory for the run: the result
  // says why it is not kept. Raises, naming the file and what it is, when
  // the name stands for a folder, a device, a pipe or a socket, or when the
  // save folder cannot hold files at all.
  SavedFile prepare_saved(std::string_view name);
  // The kept file's bytes (created empty when missing), or the copy held
  // in memory.
  std::vector<uint8_t> read_saved(std::string_view name) const;
  // Replaces the kept file (through a link, to the file it names), or the
  // copy held in memory.
  void write_saved(std::string_view name, const std::vector<uint8_t>& bytes);
  // How many times write_saved has written: a host notices a kept file the
  // game has just written by this count changing.
  uint64_t saved_writes() const { return saved_writes_; }
  // Deletes the kept file when it holds nothing, unless it is reached
  // through a link or held in memory (then only the memory copy goes).
  void discard_saved_if_empty(std::string_view name);

 private:
  std::function<void()> read_hook_;
  std::optional<std::filesystem::path> find_in(const std::filesystem::path& dir,
                                               std::string_view name) const;
  // Where a kept file is written: the file a link names, else save_path.
  std::filesystem::path saved_target(std::string_view name) const;
  void replace_at(const std::filesystem::path& target, const std::vector<uint8_t>& bytes) const;

  struct Kept {
    std::filesystem::path target;  // the file itself, a link followed
    bool linked = false;
    bool held = false;  // not kept: the bytes below stand for the file
    std::vector<uint8_t> bytes;
  };
  std::filesystem::path data_dir_ = ".";
  std::filesystem::path save_dir_ = ".";
  std::map<std::string, Kept, std::less<>> kept_;
  uint64_t saved_writes_ = 0;
};

// Splits text into lines ending in CR LF (a bare LF or CR also ends a
// line; a last line without an ending still counts).
std::vector<std::string> split_lines(std::string_view text);

}  // namespace quobs::pc
