// Either a value or the reason there is none; the reader's functions return this instead of
// throwing, since damaged input is an expected answer, not an exceptional one.
#pragma once

#include <utility>
#include <variant>

#include "reader/FormatError.h"

namespace quillory::reader {

template <class T, class E = FormatError>
class Outcome {
 public:
  Outcome(T value) : state(std::in_place_index<0>, std::move(value)) {}
  Outcome(E error) : state(std::in_place_index<1>, std::move(error)) {}

  bool Ok() const { return state.index() == 0; }
  const T& Value() const& { return std::get<0>(state); }
  T& Value() & { return std::get<0>(state); }
  // By value, so `for (x : Find().Value())` does not dangle once the Outcome is gone.
  T Value() && { return std::get<0>(std::move(state)); }
  const E& Error() const { return std::get<1>(state); }

 private:
  std::variant<T, E> state;
};

}  // namespace quillory::reader
