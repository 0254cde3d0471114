// art-archive: lists, takes apart and puts together the picture archive.
//
//   art-archive list ARCHIVE                 entries with their sizes
//   art-archive extract ARCHIVE [FOLDER]     every entry as a file (default ".")
//   art-archive pack ARCHIVE FILE...         a new archive of these files, in order
//   art-archive replace ARCHIVE FILE...      swaps in files for entries of the same name
//
// pack and replace refuse a picture the game cannot show correctly (it
// reads only 320 x 200 PCX pictures of one 8-bit plane) unless --force
// comes first: art-archive --force pack ...
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/ascii.hpp"
#include "tools/artwork/archive.hpp"
#include "tools/artwork/files.hpp"
#include "tools/artwork/pcx.hpp"

namespace {

using namespace quobs::tools;

int usage() {
  std::fprintf(stderr,
               "usage: art-archive [--force] list|extract|pack|replace ARCHIVE [FILES...]\n"
               "  list ARCHIVE               show the entries and their sizes\n"
               "  extract ARCHIVE [FOLDER]   write every entry as a file\n"
               "  pack ARCHIVE FILE...       make an archive of the files, in this order\n"
               "  replace ARCHIVE FILE...    put the files in place of entries of their name\n");
  return 2;
}

bool same_name(std::string_view a, std::string_view b) {
  return quobs::pc::same_ignoring_case(a, b);
}

ArchiveEntry entry_from_file(const std::string& path, bool force) {
  ArchiveEntry e{std::filesystem::path(path).filename().string(), read_file(path)};
  std::string problem = game_pcx_problem(e.data);
  if (!problem.empty() && !force)
    throw std::runtime_error(path + ": the game cannot show this picture: " + problem +
                             " (save it as a 320 x 200 PCX with 256 colours, or use --force)");
  return e;
}

int list(const std::string& archive) {
  for (const ArchiveEntry& e : unpack_archive(read_file(archive))) {
    std::string problem = game_pcx_problem(e.data);
    std::printf("%-13s %8zu%s%s\n", e.name.c_str(), e.data.size(), problem.empty() ? "" : "  ! ",
                problem.c_str());
  }
  return 0;
}

int extract(const std::string& archive, const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (const ArchiveEntry& e : unpack_archive(read_file(archive))) {
    if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "." || e.name == "..")
      throw std::runtime_error("entry name \"" + e.name + "\" is not a file name");
    write_file(folder + "/" + e.name, e.data);
  }
  return 0;
}

int pack(const std::string& archive, const std::vector<std::string>& files, bool force) {
  std::vector<ArchiveEntry> entries;
  entries.reserve(files.size());
  for (const std::string& f : files) entries.push_back(entry_from_file(f, force));
  write_file(archive, pack_archive(entries));
  return 0;
}

int replace(const std::string& archive, const std::vector<std::string>& files, bool force) {
  std::vector<ArchiveEntry> entries = unpack_archive(read_file(archive));
  for (const std::string& f : files) {
    ArchiveEntry fresh = entry_from_file(f, force);
    bool found = false;
    for (ArchiveEntry& e : entries)
      if (same_name(e.name, fresh.name)) {
        e.data = fresh.data;  // every entry of that name: the game reads the last one
        found = true;
      }
    if (!found) throw std::runtime_error("the archive has no entry " + fresh.name);
  }
  write_file(archive, pack_archive(entries));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool force = !args.empty() && args[0] == "--force";
  if (force) args.erase(args.begin());
  if (args.size() < 2) return usage();
  const std::string& command = args[0];
  const std::string& archive = args[1];
  std::vector<std::string> rest(args.begin() + 2, args.end());
  try {
    if (command == "list" && rest.empty()) return list(archive);
    if (command == "extract" && rest.size() <= 1)
      return extract(archive, rest.empty() ? "." : rest[0]);
    if (command == "pack" && !rest.empty()) return pack(archive, rest, force);
    if (command == "replace" && !rest.empty()) return replace(archive, rest, force);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "art-archive: %s\n", e.what());
    return 1;
  }
  return usage();
}
