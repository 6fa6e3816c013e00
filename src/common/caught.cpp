/*
 * Turns a captured exception into text by rethrowing it, with a fixed text for types outside
 * std::exception.
 */
#include "common/caught.h"

namespace gleanary {

std::string exception_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unexpected failure";
}

}  // namespace gleanary
