#pragma once
// Where the commands that write files put them: a folder given as an absolute path is used as
// written; a relative or empty one lies in the user's Downloads folder, never in the
// program's working directory. The file's own name is joined to that folder as written, so it
// may name a sub-folder, step out with "..", or (for a screenshot) be a path of its own.
#include <string>

#include "common/result.h"

namespace gleanary::scrapper {

// `folder` unchanged when absolute, else the Downloads folder joined with it (the Downloads
// folder itself when empty). Fails when the Downloads folder cannot be determined.
Result<std::string> output_folder(const std::string& folder);

// Refuses a file name holding a NUL, which the system would read as ending there. Every
// other name passes, the empty one included.
Status check_file_name(const std::string& name);

}  // namespace gleanary::scrapper
