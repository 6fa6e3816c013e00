#pragma once
// The private origin the page is served from, out of the embedded files.
#include <string>
#include <string_view>

#include "shell/assets/asset_table.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace gleanary::shell {

inline constexpr std::string_view kAppScheme = "gleanary";
inline constexpr std::string_view kAppOrigin = "gleanary://localhost";

// The address of an application page, "gleanary://localhost/index.html".
std::string app_page_url(std::string_view page);

// True for addresses under the private origin.
bool is_app_url(std::string_view url);

// Serves every request of the private scheme in `context` from `table`.
void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& table);

}  // namespace gleanary::shell
