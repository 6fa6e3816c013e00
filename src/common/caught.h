#pragma once
// Work whose exceptions must not escape: a caller waiting for an answer gets one either way.
#include <exception>
#include <string>
#include <utility>

#include "common/result.h"

namespace gleanary {

// What a caught exception says, as the text an error carries.
std::string exception_text(std::exception_ptr failure);

// The work's result; an exception escaping it (std::bad_alloc on an outsized reply) is an
// error carrying its text instead.
template <typename Work>
auto result_of(Work&& work) -> decltype(std::forward<Work>(work)()) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return make_error(exception_text(std::current_exception()));
  }
}

}  // namespace gleanary
