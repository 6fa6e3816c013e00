// The strict JSON text reader: any byte string either fails with a positioned message or
// gives a value whose compact text reads back to the same value. Reading within the nesting
// limit agrees with it, only stepping over a value that nests too deep.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/text_parser.h"
#include "json/writer.h"

using namespace gleanary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = json::parse_text(text);
  json::TextParser within(text);
  auto bounded = within.parse_value_within_limit();
  if (bounded && !*bounded && (parsed || parsed.error().find("recursion limit exceeded") != 0)) {
    std::abort();
  }
  if (!parsed) {
    if (parsed.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  if (!bounded || !*bounded || **bounded != *parsed) std::abort();
  const std::string written = json::write(*parsed);
  auto again = json::parse_text(written);
  if (!again || *again != *parsed || json::write(*again) != written) std::abort();
  return 0;
}
