#pragma once
// Where the commands that write files put them: a folder given as an absolute path is used as
// written; a relative or empty one lies in the user's Downloads folder, never in the
// program's working directory. The file's own name always stays inside that folder.
#include <string>

#include "common/result.h"

namespace gleanary::scrapper {

// `folder` unchanged when absolute, else the Downloads folder joined with it (the Downloads
// folder itself when empty). Fails when the Downloads folder cannot be determined.
Result<std::string> output_folder(const std::string& folder);

// Refuses a file name that would lead out of its folder or into another one: a name with a
// path separator (an absolute one included), "." or "..". The empty name passes.
Status check_file_name(const std::string& name);

}  // namespace gleanary::scrapper
