// libFuzzer target: raw HTTP requests to the board server.
#include "fuzz/board_inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quobs::fuzz::board_request(quobs::fuzz::Bytes(data, size));
  return 0;
}
