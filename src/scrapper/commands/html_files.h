#pragma once
// The HTML files of extract_html.
#include <cstddef>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/time.h"

namespace gleanary::scrapper::commands {

// `base_filename` without every trailing ".html" (exact case): page.html.html -> page.
std::string html_base_name(std::string base_filename);

// "{base}_{stamp}.html", or "{base}_{stamp}_{index+1}.html" for an element of many.
std::string html_file_name(const std::string& base_filename, std::optional<std::size_t> index,
                           SystemTime at = now());

// Writes `html` to "{folder}/{name}", the folder being `save_location` resolved by
// output_folder and created when nothing is there, and returns that path; the operating
// system's error text on failure.
Result<std::string> save_html_to_file(const std::string& html, const std::string& save_location,
                                      const std::string& base_filename,
                                      std::optional<std::size_t> index);

}  // namespace gleanary::scrapper::commands
