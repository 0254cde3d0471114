// libFuzzer target: gzip bodies as the board server inflates them.
#include "fuzz/board_inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quobs::fuzz::gzip_body(quobs::fuzz::Bytes(data, size));
  return 0;
}
