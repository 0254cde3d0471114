// libFuzzer target: the headless input script, parsed and played into a machine.
#include "fuzz/inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quobs::fuzz::input_script(quobs::fuzz::Bytes(data, size));
  return 0;
}
