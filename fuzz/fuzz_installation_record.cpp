// The driver folder's installation record read from its file text: failures carry a
// position; a record read in survives being written and read again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/chrome_status.h"

using gleanary::records::ChromeDriverInstallation;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = ChromeDriverInstallation::from_json_text(text);
  if (!record) {
    if (record.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  (void)record->debug_text();
  auto written = record->to_pretty_json();
  if (!written) return 0;  // a path that is not valid text may not be written
  auto again = ChromeDriverInstallation::from_json_text(*written);
  if (!again || again->chrome_version != record->chrome_version ||
      again->chromedriver_version != record->chromedriver_version ||
      again->chromedriver_path != record->chromedriver_path ||
      again->installed_at != record->installed_at) {
    std::abort();
  }
  return 0;
}
