// libFuzzer target: the wave file, loaded for several wave numbers and searched for codes.
#include "fuzz/inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quobs::fuzz::Workspace ws;
  quobs::fuzz::wave_file(ws, quobs::fuzz::Bytes(data, size));
  return 0;
}
