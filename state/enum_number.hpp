// The states of the shared game state are enum classes; the state log and
// the messages give them as the numbers they stand for.
#pragma once

#include <cstdint>
#include <type_traits>

namespace quobs {

// The number a state stands for, as the state log writes it.
template <class E>
requires std::is_enum_v<E>
constexpr int16_t number(E e) { return static_cast<int16_t>(e); }

}  // namespace quobs
