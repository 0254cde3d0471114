// Whole-file reads and writes for the tools; failures throw
// std::runtime_error naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quobs::tools {

std::vector<uint8_t> read_file(const std::string& path);
std::string read_text_file(const std::string& path);
// Writes through a temporary file and a rename, so a reader never sees half
// a file.
void write_file(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace quobs::tools
