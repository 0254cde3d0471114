// libFuzzer target: the configuration file of window runs.
#include "fuzz/inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quobs::fuzz::Workspace ws;
  quobs::fuzz::config_file(ws, quobs::fuzz::Bytes(data, size));
  return 0;
}
