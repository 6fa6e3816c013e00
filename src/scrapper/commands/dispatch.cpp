/*
 * Resolves a command name to its function through a fixed table, matching the exact spelling, so
 * "Click" gives nullptr while "click" is found. A new command needs an entry here as well as its
 * declaration, or the lookup will not find it.
 */
#include <string>
#include <unordered_map>

#include "scrapper/commands/commands.h"

namespace gleanary::scrapper::commands {

Implementation find_implementation(const std::string& name) {
  // Built once, on the first call; later calls only read it, so lookups from several threads need
  // no lock.
  static const std::unordered_map<std::string, Implementation> kTable = {
      {"navigate", navigate},
      {"go_back", go_back},
      {"go_forward", go_forward},
      {"refresh", refresh},
      {"click", click},
      {"type_text", type_text},
      {"select_option", select_option},
      {"scroll", scroll},
      {"extract_text", extract_text},
      {"extract_html", extract_html},
      {"extract_links", extract_links},
      {"structured_extract", structured_extract},
      {"wait_for_element", wait_for_element},
      {"wait_for_text", wait_for_text},
      {"wait_for_page_load", wait_for_page_load},
      {"sleep", sleep},
      {"element_exists", element_exists},
      {"element_visible", element_visible},
      {"text_contains", text_contains},
      {"set_window_size", set_window_size},
      {"take_screenshot", take_screenshot},
      {"inject_javascript", inject_javascript},
      {"end_execution", end_execution},
      {"loop_continue", loop_continue},
  };
  auto it = kTable.find(name);
  return it == kTable.end() ? nullptr : it->second;
}

}  // namespace gleanary::scrapper::commands
