/*
 * Builds each line with its newline in one buffer, hands it to the stream in a single fwrite and
 * flushes it before returning.
 */
#include "logging/console.h"

#include <cstdio>
#include <string>

namespace gleanary::logging {
namespace {

void write_line(std::FILE* stream, std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void console_line(std::string_view line) { write_line(stdout, line); }

void console_error_line(std::string_view line) { write_line(stderr, line); }

}  // namespace gleanary::logging
