#pragma once
// Files the page hands to the web view as downloads (the project export) are saved where
// the user chooses in a save dialog.
#include <filesystem>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace gleanary::shell {

// `folder` is where the dialog starts. Under automation nobody can answer a dialog, so the
// file goes straight into `folder` under its suggested name.
void handle_downloads(WebKitWebContext* context, std::filesystem::path folder, bool automation);

// The suggested name without any folder part; "download" when nothing usable is left.
std::string download_file_name(const char* suggested);

}  // namespace gleanary::shell
