#pragma once
#include <string>

#include "common/time.h"

namespace gleanary::scrapper {

// "%Y%m%d_%H%M%S" in UTC, for output file names: 20240307_091502.
std::string file_timestamp(SystemTime at = now());

}  // namespace gleanary::scrapper
