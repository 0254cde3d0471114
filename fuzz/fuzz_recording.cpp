// libFuzzer target: a recorded game as the board server reads it.
#include "fuzz/inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quobs::fuzz::recording(quobs::fuzz::Bytes(data, size));
  return 0;
}
