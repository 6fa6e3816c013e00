// gleanary-invoke: the application's start-up without a window, then one dispatch request
// per input line (see script.h), answered and printed as OK/ERR/EVENT lines. Reads standard
// input, or the file named by its one argument. The ChromeDriver it started ends when it
// does, at the end of its input or on SIGINT/SIGTERM.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "app/dispatch.h"
#include "app/startup_core.h"
#include "chrome/driver_service.h"
#include "invoke/console_app_handle.h"
#include "invoke/invoker.h"
#include "invoke/output.h"
#include "invoke/script.h"
#include "platform/termination.h"

namespace {

constexpr int kUsageStatus = 2;

// Runs every line; returns false when some line could not be read.
bool run_script(std::istream& input, gleanary::invoke::Invoker& invoker) {
  using namespace gleanary::invoke;
  bool all_read = true;
  std::string text;
  for (std::size_t number = 1; std::getline(input, text); ++number) {
    auto line = parse_line(text);
    if (!line) {
      std::cerr << "gleanary-invoke: line " << number << ": " << line.error() << std::endl;
      all_read = false;
      continue;
    }
    if (auto* dispatch = std::get_if<DispatchLine>(&*line)) {
      invoker.run(*dispatch);
    } else if (auto* pause = std::get_if<PauseLine>(&*line)) {
      if (pause->until_answered) {
        invoker.wait_for_all();
      } else {
        std::this_thread::sleep_for(pause->pause);
      }
    }
  }
  return all_read;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gleanary;
  if (argc > 2) {
    std::cerr << "usage: gleanary-invoke [SCRIPT]  (lines are read from stdin without SCRIPT)"
              << std::endl;
    return kUsageStatus;
  }
  std::ifstream file;
  if (argc == 2) {
    file.open(argv[1]);
    if (!file) {
      std::cerr << "gleanary-invoke: cannot open " << argv[1] << std::endl;
      return kUsageStatus;
    }
  }
  std::istream& input = argc == 2 ? static_cast<std::istream&>(file) : std::cin;

  // As the window's close does: the ChromeDriver this process started ends with it.
  platform::end_on_termination_signal([] { chrome::kill_chromedriver(); });
  app::CoreServices core = app::start_core_or_exit();
  invoke::Output output;
  app::AppState state{core.executor, core.db, std::make_shared<invoke::ConsoleAppHandle>(output),
                      core.runtime};
  invoke::Invoker invoker(state, output);
  bool all_read = run_script(input, invoker);
  invoker.wait_for_all();
  core.runtime->shutdown();
  chrome::kill_chromedriver();
  return all_read ? 0 : kUsageStatus;
}
