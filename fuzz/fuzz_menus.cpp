// libFuzzer target: the menu file, read and then driven through the menu engine.
#include "fuzz/inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quobs::fuzz::Workspace ws;
  quobs::fuzz::menu_file(ws, quobs::fuzz::Bytes(data, size));
  return 0;
}
