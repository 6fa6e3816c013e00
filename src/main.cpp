#include <cstdio>
#include <cstdlib>
#include <span>

#include "shell/startup.h"

int main(int argc, char** argv) {
  const int status = gleanary::shell::run(std::span<char*>(argv, static_cast<std::size_t>(argc)));
  // Nothing is torn down at the end: workers may still be blocked in driver calls.
  std::fflush(nullptr);
  std::_Exit(status);
}
