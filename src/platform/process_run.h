#pragma once
// Starting a helper program and forgetting it: no shell, no inherited descriptors, and the
// child is reaped in the background so it never lingers as a zombie.
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/result.h"

namespace gleanary::platform {

// Starts `argv[0]` (searched on PATH) with `argv` as its arguments, standard input, output and
// error on /dev/null and every other descriptor closed. Returns the child's pid without
// waiting for it; a background thread collects its exit status. The error is the operating
// system's text ("No such file or directory").
Result<pid_t> spawn_detached(const std::vector<std::string>& argv);

}  // namespace gleanary::platform
