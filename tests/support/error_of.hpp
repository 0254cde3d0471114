// The run-time error a piece of code raises, for tests of the error paths.
#pragma once

#include "pc/dos.hpp"

namespace quobs::testing {

// Error number of the DosError that `f` raises, or -1 when it raises none.
template <class F>
int error_of(F&& f) {
  try {
    f();
  } catch (const pc::DosError& e) {
    return e.number;
  }
  return -1;
}

}  // namespace quobs::testing
