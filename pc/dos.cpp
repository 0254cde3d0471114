/*
 * Finds names in a save folder and then a data folder without regard to letter case, and reads,
 * creates, replaces and deletes files there, throwing failures as numbered DosErrors. Changes land
 * in the save folder, or where a link standing there leads. For saved files, prepare_saved settles
 * where the bytes live and records it in kept_; read_saved, write_saved and discard_saved_if_empty
 * then follow that entry, so it should run before them. An entry marked held keeps its bytes in
 * memory only.
 */
#include "pc/dos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <system_error>

#include "pc/ascii.hpp"

namespace quobs::pc {

namespace fs = std::filesystem;

DosError::DosError(int16_t n, const std::string& what, std::string where)
    : std::runtime_error(what), number(n), context(std::move(where)) {}

// Joins the two parts kept apart in the error: context "cannot open X" and reason "no such file"
// give "cannot open X: no such file".
std::string DosError::message() const {
  return context.empty() ? std::string(what()) : context + ": " + what();
}

void raise_error(int16_t number, std::string_view what, std::string_view context) {
  throw DosError(number, std::string(what), std::string(context));
}

namespace {

// The reason of a failed call, as a message says it ("permission denied").
std::string reason_of(int e) {
  // Worded here because callers also pass ENOENT by hand when a lookup finds nothing, with no
  // system call having failed.
  if (e == ENOENT) return "no such file";
  std::string text = std::generic_category().message(e);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

[[noreturn]] void raise_errno(int e, const std::string& doing) {
  raise_error(error_from_errno(e), reason_of(e), doing);
}

}  // namespace

int16_t error_from_errno(int e) {
  switch (e) {
    case ENOENT:
      return err::file_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::permission_denied;
    case ENOSPC:
    case EFBIG:  // a file size limit reached while writing: no room left for it
#ifdef EDQUOT
    // Not every platform defines EDQUOT, so the case is compiled only where it exists.
    case EDQUOT:
#endif
      return err::disk_full;
    case EMFILE:
    case ENFILE:
      return err::too_many_files;
    case ENAMETOOLONG:
      return err::bad_file_name;
    case ENOTDIR:
      return err::path_not_found;
    case EISDIR:
      return err::path_file_access_error;
    case ENOMEM:
      return err::out_of_memory;
    default:
      return err::device_io_error;
  }
}

namespace {

// File names the game asks for are plain names; anything that would leave
// the folder is refused as a bad file name.
void check_name(std::string_view name) {
  // Both separators are refused, though a backslash is an ordinary character in a POSIX name. A
  // zero byte would end the path early once it is passed on as a C string.
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name == "." || name == ".." ||
      name.find('\0') != std::string_view::npos) {
    raise_error(err::bad_file_name, "bad file name",
                "cannot use the name '" + std::string(name) + "'");
  }
}

// What a file system object that is not a regular file is, for a message.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  return "it is not a regular file";
}

// A folder stands where a file is wanted: 75, as for any file access to a
// folder; any other object that is not a file: 53, as it cannot be found
// as one.
[[noreturn]] void raise_not_a_file(mode_t mode, const std::string& who) {
  raise_error(S_ISDIR(mode) ? err::path_file_access_error : err::file_not_found, kind_of(mode),
              "cannot use " + who);
}

// The whole of the regular file at `path`, at most `limit` bytes. Opened
// without waiting, so a pipe or a device put in a file's place is refused
// instead of blocking or being read for ever.
std::vector<uint8_t> read_regular(const fs::path& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) raise_errno(errno, "cannot open " + path.string());
  struct stat st {};
  // The type is taken from the open descriptor, not the path, so the object tested is the very one
  // read below.
  if (::fstat(fd, &st) != 0) {
    // errno is copied before close, which may overwrite it.
    int e = errno;
    ::close(fd);
    raise_errno(e, "cannot open " + path.string());
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    raise_not_a_file(st.st_mode, path.string());
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      raise_errno(e, "cannot read " + path.string());
    }
    if (n == 0) break;
    // Counts the bytes really read, so a file that grows meanwhile is still stopped; one of
    // exactly `limit` bytes passes. The shift by 20 turns bytes into MiB for the message.
    if (bytes.size() + static_cast<size_t>(n) > limit) {
      ::close(fd);
      raise_error(err::out_of_memory, "larger than " + std::to_string(limit >> 20) + " MiB",
                  "cannot read " + path.string());
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

// The errors that mean the place cannot be written. prepare_saved answers them by holding the file
// in memory; other errors are thrown.
bool write_refused(int e) { return e == EACCES || e == EPERM || e == EROFS; }

}  // namespace

Dos::Dos(fs::path data_dir, fs::path save_dir)
    : data_dir_(std::move(data_dir)), save_dir_(std::move(save_dir)) {}

// The exact spelling wins; only without it is the folder scanned. A folder that cannot be listed
// gives no match instead of an error. Links are followed, so a link to a regular file counts and a
// dangling one does not.
std::optional<fs::path> Dos::find_in(const fs::path& dir, std::string_view name) const {
  std::error_code ec;
  fs::path exact = dir / std::string(name);
  if (fs::is_regular_file(exact, ec)) return exact;
  std::optional<fs::path> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string leaf = it->path().filename().string();
    if (same_ignoring_case(leaf, name) && it->is_regular_file(ec)) {
      // Several spellings of one name: take the first in sorted order so
      // every run picks the same file.
      if (!found || leaf < found->filename().string()) found = it->path();
    }
  }
  return found;
}

// A file in the save folder hides one of the same name in the data folder.
std::optional<fs::path> Dos::find(std::string_view name) const {
  check_name(name);
  if (auto p = find_in(save_dir_, name)) return p;
  if (data_dir_ != save_dir_) return find_in(data_dir_, name);
  return std::nullopt;
}

// An existing file keeps its own spelling, so writing "scores" where "SCORES" stands reuses that
// file instead of adding a second one.
fs::path Dos::save_path(std::string_view name) const {
  check_name(name);
  if (auto p = find_in(save_dir_, name)) return *p;
  return save_dir_ / std::string(name);
}

std::string Dos::shown_path(std::string_view name) const {
  if (auto p = find(name)) return p->string();
  return (data_dir_ / ascii_lower(name)).string();
}

std::vector<uint8_t> Dos::read_file(std::string_view name) const {
  // Runs before the lookup, so it is called even when the read then fails.
  if (read_hook_) read_hook_();
  auto path = find(name);
  if (!path)
    raise_error(err::file_not_found, reason_of(ENOENT),
                "cannot open " + shown_path(name) + " (in any letter case)");
  return read_regular(*path, kFileLimitBytes);
}

std::string Dos::read_text(std::string_view name) const {
  auto bytes = read_file(name);
  return std::string(bytes.begin(), bytes.end());
}

bool Dos::exists(std::string_view name) const { return find(name).has_value(); }

// Gives -1 for a missing file, which sets it apart from an empty one, 0. The data folder is not
// looked at.
int64_t Dos::saved_length(std::string_view name) const {
  check_name(name);
  auto p = find_in(save_dir_, name);
  if (!p) return -1;
  std::error_code ec;
  auto n = fs::file_size(*p, ec);
  if (ec) raise_errno(ec.value(), "cannot look at " + p->string());
  return static_cast<int64_t>(n);
}

void Dos::create_if_missing(std::string_view name) const {
  fs::path p = save_path(name);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // O_EXCL makes the test and the creation one step; whatever already has the name is left
    // untouched.
    if (errno == EEXIST) return;
    raise_errno(errno, "cannot create " + p.string());
  }
  ::close(fd);
}

void Dos::replace_file(std::string_view name, const std::vector<uint8_t>& bytes) const {
  replace_at(save_path(name), bytes);
}

// Writes a neighbour named with ".new" and renames it over the target, so the target holds either
// the old bytes or all the new ones. The neighbour shares the target's folder because a rename
// cannot cross file systems.
void Dos::replace_at(const fs::path& target, const std::vector<uint8_t>& bytes) const {
  fs::path temp = target;
  temp += ".new";
  // A file left there by a kill, or anything planted there (a link to
  // another file): removed, and the temporary file made new, so nothing
  // is ever written through what stood there.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) raise_errno(errno, "cannot create " + temp.string());
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next turn offers the
    // remaining 6.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      raise_errno(e, "cannot write " + temp.string());
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a power cut could leave the target's name
  // on an incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    raise_errno(e, "cannot write " + temp.string());
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    raise_errno(e, "cannot replace " + target.string());
  }
  // Make the rename itself durable.
  int dfd = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY);
  // Failures here are not reported: the new file already stands under its name.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

fs::path Dos::saved_target(std::string_view name) const {
  if (auto it = kept_.find(name); it != kept_.end()) return it->second.target;
  return save_path(name);
}

// Decides whether a saved file can be kept on disk. If so, it records the target and returns a
// default SavedFile; if it can only be held in memory, it returns false with the reason. Other
// troubles are thrown.
SavedFile Dos::prepare_saved(std::string_view name) {
  const fs::path p = save_path(name);
  const std::string shown = p.string();
  Kept k;
  k.target = p;
  // Moves `k` into kept_, so each use must return at once and not touch `k` again.
  auto hold = [&](std::vector<uint8_t> bytes, std::string why) {
    k.held = true;
    k.bytes = std::move(bytes);
    kept_.insert_or_assign(std::string(name), std::move(k));
    return SavedFile{false, std::move(why)};
  };
  struct stat st {};
  // lstat looks at a link itself, so a dangling link is not mistaken for a missing file.
  if (::lstat(p.c_str(), &st) != 0) {
    const int e = errno;
    std::error_code ec;
    if (e == ENOTDIR ||
        (e == ENOENT && fs::exists(save_dir_, ec) && !fs::is_directory(save_dir_, ec)))
      raise_error(err::path_not_found, "the save folder " + save_dir_.string() + " is not a folder",
                  "cannot create " + shown);
    if (e != ENOENT) raise_errno(e, "cannot look at " + shown);
    if (!fs::is_directory(save_dir_, ec))
      raise_error(err::file_not_found,
                  "the save folder " + save_dir_.string() + " does not exist and could not be made",
                  "cannot create " + shown);
    // A table left in the data folder, when the save folder is another
    // one, is where this folder's table starts from.
    std::vector<uint8_t> start;
    // Compares the folders themselves, not their spelling, so two paths to one folder count as the
    // same.
    if (!fs::equivalent(data_dir_, save_dir_, ec))
      if (auto old = find_in(data_dir_, name)) start = read_regular(*old, kFileLimitBytes);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int ce = errno;
      // Creating the file doubles as the test of whether the folder can be written. When refused,
      // the table from the data folder still serves, from memory.
      if (!write_refused(ce)) raise_errno(ce, "cannot create " + shown);
      return hold(std::move(start),
                  "cannot create " + shown + " (" + reason_of(ce) + "): scores won't be kept");
    }
    ::close(fd);
    kept_.insert_or_assign(std::string(name), k);
    if (!start.empty()) replace_at(p, start);
    return {};
  }
  std::string who = shown;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::string to = fs::read_symlink(p, ec).string();
    // Refills `st` with the linked file's details, so the regular-file test below judges that file
    // and not the link.
    if (::stat(p.c_str(), &st) != 0) {
      const int e = errno;
      if (e != ENOENT) raise_errno(e, "cannot look at " + shown);
      // Nothing is ever made where a dangling link points.
      return hold({},
                  shown + " is a link to " + to + ", which does not exist: scores won't be kept");
    }
    k.linked = true;
    // Resolves the whole chain of links, so that the rename in replace_at replaces the file at its
    // end and leaves the link standing.
    k.target = fs::canonical(p, ec);
    if (ec) raise_errno(ec.value(), "cannot look at " + shown);
    who = shown + " (a link to " + k.target.string() + ")";
  }
  if (!S_ISREG(st.st_mode)) raise_not_a_file(st.st_mode, who);
  const fs::path folder = k.target.parent_path().empty() ? fs::path(".") : k.target.parent_path();
  // The folder matters as well as the file, because replace_at creates and renames a file in it.
  if (::access(k.target.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0) {
    const bool file_locked = ::access(k.target.c_str(), W_OK) != 0;
    std::vector<uint8_t> bytes = read_regular(k.target, kFileLimitBytes);
    return hold(std::move(bytes),
                (file_locked ? who : "the folder " + folder.string() + " of " + who) +
                    " is read-only: scores won't be kept");
  }
  kept_.insert_or_assign(std::string(name), k);
  return {};
}

std::vector<uint8_t> Dos::read_saved(std::string_view name) const {
  // Held bytes are the only copy of what was written, so the disk is not consulted.
  if (auto it = kept_.find(name); it != kept_.end() && it->second.held) return it->second.bytes;
  const fs::path target = saved_target(name);
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) raise_errno(errno, "cannot create " + target.string());
    ::close(fd);
    return {};
  }
  return read_regular(target, kFileLimitBytes);
}

// The count rises for held files too, but not when replace_at throws.
void Dos::write_saved(std::string_view name, const std::vector<uint8_t>& bytes) {
  if (auto it = kept_.find(name); it != kept_.end() && it->second.held) {
    it->second.bytes = bytes;
  } else {
    replace_at(saved_target(name), bytes);
  }
  ++saved_writes_;
}

// Forgetting a held entry drops its bytes. A linked file is left alone even if empty; otherwise
// only an empty regular file in the save folder is deleted.
void Dos::discard_saved_if_empty(std::string_view name) {
  if (auto it = kept_.find(name); it != kept_.end()) {
    if (it->second.held) {
      kept_.erase(it);
      return;
    }
    if (it->second.linked) return;
  }
  auto p = find_in(save_dir_, name);
  struct stat st {};
  if (!p || ::lstat(p->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
  if (::unlink(p->c_str()) != 0) raise_errno(errno, "cannot delete " + p->string());
}

// Only the save folder is searched; afterwards a data file of the same name is found again by
// find.
void Dos::remove_file(std::string_view name) const {
  check_name(name);
  auto p = find_in(save_dir_, name);
  if (!p)
    raise_error(err::file_not_found, reason_of(ENOENT),
                "cannot delete " + (save_dir_ / std::string(name)).string());
  if (::unlink(p->c_str()) != 0) raise_errno(errno, "cannot delete " + p->string());
}

// CR, LF and CR LF each end one line: "a\r\nb\n\nc" gives "a", "b", "", "c". A final line end adds
// no empty line, and empty text gives no lines.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  bool pending = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is cleared before reuse.
      cur.clear();
      pending = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur.push_back(c);
      pending = true;
    }
  }
  if (pending) lines.push_back(std::move(cur));
  return lines;
}

}  // namespace quobs::pc
