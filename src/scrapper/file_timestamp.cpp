/*
 * Formats a UTC time to whole seconds, so two calls within one second can give the same text.
 */
#include "scrapper/file_timestamp.h"

namespace gleanary::scrapper {

std::string file_timestamp(SystemTime at) { return format_utc(at, "%Y%m%d_%H%M%S"); }

}  // namespace gleanary::scrapper
