#include "pc/dos.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "pc/ascii.hpp"

namespace quobs::pc {

namespace fs = std::filesystem;

DosError::DosError(int16_t n, std::string what, std::string where)
    : std::runtime_error(std::move(what)), number(n), context(std::move(where)) {}

std::string DosError::message() const {
  return context.empty() ? std::string(what()) : context + ": " + what();
}

void raise_error(int16_t number, std::string_view what, std::string_view context) {
  throw DosError(number, std::string(what), std::string(context));
}

namespace {

// The reason of a failed call, as a message says it ("permission denied").
std::string reason_of(int e) {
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
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name == "." || name == ".." ||
      name.find('\0') != std::string_view::npos) {
    raise_error(err::bad_file_name, "bad file name",
                "cannot use the name '" + std::string(name) + "'");
  }
}

}  // namespace

Dos::Dos(fs::path data_dir, fs::path save_dir)
    : data_dir_(std::move(data_dir)), save_dir_(std::move(save_dir)) {}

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

std::optional<fs::path> Dos::find(std::string_view name) const {
  check_name(name);
  if (auto p = find_in(save_dir_, name)) return p;
  if (data_dir_ != save_dir_) return find_in(data_dir_, name);
  return std::nullopt;
}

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
  auto path = find(name);
  if (!path)
    raise_error(err::file_not_found, reason_of(ENOENT),
                "cannot open " + shown_path(name) + " (in any letter case)");
  std::ifstream in(*path, std::ios::binary);
  if (!in) raise_errno(errno, "cannot open " + path->string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) raise_error(err::device_io_error, "read error", "cannot read " + path->string());
  return bytes;
}

std::string Dos::read_text(std::string_view name) const {
  auto bytes = read_file(name);
  return std::string(bytes.begin(), bytes.end());
}

bool Dos::exists(std::string_view name) const { return find(name).has_value(); }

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
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) raise_errno(errno, "cannot create " + p.string());
  ::close(fd);
}

void Dos::replace_file(std::string_view name, const std::vector<uint8_t>& bytes) const {
  fs::path target = save_path(name);
  fs::path temp = target;
  temp += ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) raise_errno(errno, "cannot create " + temp.string());
  size_t done = 0;
  while (done < bytes.size()) {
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
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  ++files_replaced_;
}

void Dos::remove_file(std::string_view name) const {
  check_name(name);
  auto p = find_in(save_dir_, name);
  if (!p)
    raise_error(err::file_not_found, reason_of(ENOENT),
                "cannot delete " + (save_dir_ / std::string(name)).string());
  if (::unlink(p->c_str()) != 0) raise_errno(errno, "cannot delete " + p->string());
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  bool pending = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(cur));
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
