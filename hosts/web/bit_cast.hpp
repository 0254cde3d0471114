// std::bit_cast for the web build, whose standard library (Emscripten's
// libc++ of clang 14) does not have it yet; the compiler's own builtin
// does the same. Included before every file of the judge and the page's
// main program (cmake/Web.cmake); a library that has it keeps its own.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
