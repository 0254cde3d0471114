// libFuzzer target: the picture archive and its PCX pictures.
#include "fuzz/inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quobs::fuzz::Workspace ws;
  quobs::fuzz::picture_archive(ws, quobs::fuzz::Bytes(data, size));
  return 0;
}
