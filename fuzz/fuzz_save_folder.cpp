// libFuzzer target: what stands in the save folder where the high-score table is kept.
#include "fuzz/inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quobs::fuzz::Workspace ws;
  quobs::fuzz::save_folder(ws, quobs::fuzz::Bytes(data, size));
  return 0;
}
