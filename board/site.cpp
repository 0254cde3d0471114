/*
 * Answers a request path with a file from the site's folder. The path is first turned into a file
 * name, which must be a regular file; then the plain file or a compressed copy of it is chosen,
 * and the headers come from that choice. A tag the browser already holds ends the answer at 304,
 * before the file is read. A refused path, a missing file or a failed read gives no response.
 */
#include "board/site.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace quobs::board {

namespace {

struct Type {
  const char* extension;
  const char* mime;
};
constexpr Type kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
};

const char* mime_of(const fs::path& p) {
  const std::string ext = p.extension().string();
  for (const Type& t : kTypes)
    if (ext == t.extension) return t.mime;
  return "application/octet-stream";
}

// The request's path as a file under the site's folder: segments that
// are names, never "..", nothing hidden.
std::optional<fs::path> file_of(const fs::path& dir, const std::string& path) {
  fs::path out = dir;
  size_t pos = 1;
  std::string last;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string segment = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (segment.empty() || segment == ".") {
      last.clear();
      continue;
    }
    if (segment == ".." || segment[0] == '.' || segment.find('\\') != std::string::npos)
      return std::nullopt;
    out /= segment;
    last = segment;
  }
  // "/a//b/" becomes a/b/index.html, while "/docs" stays docs and finds nothing if that is a
  // folder. Testing `last` first also keeps back() off an empty path.
  if (last.empty() || path.back() == '/') out /= "index.html";
  return out;
}

// Names the build gives files whose content never changes under them:
// a hash of the content in the name (NAME.HEX.EXT).
bool immutable_name(const fs::path& p) {
  // "app.0123abcd.js" matches; fewer than eight digits or upper-case hex do not.
  static const std::regex hashed(R"(.+\.[0-9a-f]{8,}\.[A-Za-z0-9]+)");
  return std::regex_match(p.filename().string(), hashed);
}

struct Found {
  fs::path path;
  struct stat st {};
};

std::optional<Found> regular(const fs::path& p) {
  Found f{p};
  if (::stat(p.c_str(), &f.st) != 0 || !S_ISREG(f.st.st_mode)) return std::nullopt;
  return f;
}

}  // namespace

std::optional<Response> Site::answer(const Request& req, const std::string& path) const {
  const auto name = file_of(dir_, path);
  if (!name) return std::nullopt;
  const auto plain = regular(*name);
  if (!plain) return std::nullopt;

  // The build's compressed copies, best first, when the browser takes them.
  std::optional<Found> chosen;
  std::string encoding;
  bool has_copies = false;
  for (const char* coding : {"br", "gzip"}) {
    const auto copy = regular(name->string() + (coding == std::string_view("br") ? ".br" : ".gz"));
    if (!copy) continue;
    // Set even when the browser refuses this coding: the plain answer needs Vary too, or a shared
    // cache could hand it to everyone.
    has_copies = true;
    if (!chosen && req.accepts(coding) > 0) {
      chosen = copy;
      encoding = coding;
    }
  }
  if (!chosen) chosen = plain;

  Response res;
  // Taken from the plain name, since the ending .br or .gz would hide the real type.
  res.content_type = mime_of(*name);
  if (has_copies) res.set("Vary", "Accept-Encoding");
  if (!encoding.empty()) res.set("Content-Encoding", encoding);
  char tag[96];
  // Size and modification time in hex, then the coding, so that the plain file and its copies
  // never share a tag.
  std::snprintf(tag, sizeof tag, "\"%llx-%llx%s%s\"",
                static_cast<unsigned long long>(chosen->st.st_size),
                static_cast<unsigned long long>(chosen->st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(chosen->st.st_mtim.tv_nsec),
                encoding.empty() ? "" : "-", encoding.c_str());
  res.set("ETag", tag);
  res.set("Cache-Control",
          immutable_name(*name) ? "public, max-age=31536000, immutable" : "no-cache");
  // A list of the tags the browser holds: ours among them, or "*".
  for (std::string_view line : req.fields_named("If-None-Match")) {
    // The tag carries its quotes, so a find within the list cannot match part of a longer tag.
    if (line.find(tag) != std::string_view::npos || line == "*") {
      res.status = 304;
      return res;
    }
  }
  std::ifstream in(chosen->path, std::ios::binary);
  res.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading to the end sets eof; a file that could not be opened has failed without it.
  if (!in.good() && !in.eof()) return std::nullopt;
  return res;
}

}  // namespace quobs::board
