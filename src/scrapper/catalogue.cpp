/*
 * Builds the table of scraper commands, with each one's description, parameters and type, and
 * looks commands up in it by name. One function per family returns a list of definitions;
 * build_command_definitions moves the six lists into a single map keyed by command name, and
 * find_command_definition searches that map. No global state is kept, so each build gives a fresh
 * map that its caller owns. Nothing here runs a command or applies a default.
 */
#include "scrapper/catalogue.h"

#include <optional>
#include <utility>
#include <vector>

namespace gleanary::scrapper {
namespace {

using records::CommandDefinition;
using records::CommandType;
using records::ParameterDefinition;
using records::ParamType;

// Leaves the default empty, since a value that must be given has nothing to fall back on. A
// required parameter that shows a default has to be written out in braces, as direction in scroll
// is.
ParameterDefinition required(std::string name, ParamType type, std::string description) {
  return {std::move(name), type, true, std::move(description), std::nullopt};
}

// Defaults are text whatever the parameter's type: a timeout of ten seconds is "10" and a set flag
// is "true". Leaving the argument out stores no default, which differs from an empty string. The
// function's name does not clash with std::optional, because that is written with its namespace.
ParameterDefinition optional(std::string name, ParamType type, std::string description,
                             std::optional<std::string> default_value = std::nullopt) {
  return {std::move(name), type, false, std::move(description), std::move(default_value)};
}

// Entries are filled by position: name, description, parameters, type. Empty braces in third place
// mean that the command takes no parameters, as for refresh.
std::vector<CommandDefinition> navigation_commands() {
  return {
      {"navigate", "Navigate to a specific URL",
       {required("url", ParamType::Url, "The URL to navigate to")},
       CommandType::Navigation},
      {"go_back", "Navigate back to the previous page", {}, CommandType::Navigation},
      {"go_forward", "Navigate forward to the next page", {}, CommandType::Navigation},
      {"refresh", "Refresh the current page", {}, CommandType::Navigation},
  };
}

// select_option marks value, text and index as optional without defaults, so this table demands
// only its selector and does not say how the three combine. type_text lists text as required even
// when texts is given.
std::vector<CommandDefinition> interaction_commands() {
  return {
      {"click", "Click on an element",
       {required("selector", ParamType::Selector, "CSS selector or XPath of the element to click"),
        optional("timeout", ParamType::Timeout, "Maximum time to wait for element (in seconds)",
                 "10")},
       CommandType::Interaction},
      {"type_text", "Type text into an input field",
       {required("selector", ParamType::Selector, "CSS selector or XPath of the input element"),
        required("text", ParamType::String, "Text to type into the field"),
        optional("texts", ParamType::String, "Multiple texts to type sequentially"),
        optional("clear_first", ParamType::Boolean, "Whether to clear the field before typing",
                 "true")},
       CommandType::Interaction},
      {"select_option", "Select an option from a dropdown",
       {required("selector", ParamType::Selector, "CSS selector or XPath of the select element"),
        optional("value", ParamType::String, "Value attribute of the option to select"),
        optional("text", ParamType::String, "Visible text of the option to select"),
        optional("index", ParamType::Number, "Index of the option to select (0-based)")},
       CommandType::Interaction},
      // `direction` is required and still shows the page a default; the default is never
      // applied, a scroll without it is refused.
      {"scroll", "Scroll the page or an element",
       {{"direction", ParamType::String, true,
         "Direction to scroll: 'up', 'down', 'left', 'right'", "down"},
        optional("amount", ParamType::Number, "Amount to scroll in pixels", "500"),
        optional("selector", ParamType::Selector,
                 "CSS selector of element to scroll (if not page)")},
       CommandType::Interaction},
  };
}

// extract_links is the one command here with no required parameter, as its selector shows the
// default "a". The columns of structured_extract are typed String although the description asks
// for an array, so the type alone does not tell the expected shape.
std::vector<CommandDefinition> extraction_commands() {
  return {
      {"extract_text", "Extract text content from elements",
       {required("selector", ParamType::Selector,
                 "CSS selector or XPath of elements to extract text from"),
        optional("multiple", ParamType::Boolean, "Whether to extract from multiple elements",
                 "false"),
        optional("attribute", ParamType::String, "Specific attribute to extract instead of text")},
       CommandType::Extraction},
      {"extract_html", "Extract HTML content from elements",
       {required("selector", ParamType::Selector,
                 "CSS selector or XPath of elements to extract HTML from"),
        optional("multiple", ParamType::Boolean, "Whether to extract from multiple elements",
                 "false"),
        optional("inner_html", ParamType::Boolean,
                 "Whether to get inner HTML instead of outer HTML", "true"),
        optional("save_location", ParamType::String, "Directory path to save HTML files"),
        optional("filename", ParamType::String, "Base filename for saved HTML files",
                 "extracted-html")},
       CommandType::Extraction},
      {"extract_links", "Extract all links from the page or specific elements",
       {optional("selector", ParamType::Selector, "CSS selector to limit link extraction scope",
                 "a"),
        optional("absolute_urls", ParamType::Boolean, "Whether to return absolute URLs", "true")},
       CommandType::Extraction},
      {"structured_extract", "Extract structured data with custom columns from multiple rows",
       {required("row_selector", ParamType::Selector,
                 "CSS selector that identifies each row/item to extract data from"),
        required("columns", ParamType::String,
                 "Array of column definitions with name, selector, and attribute"),
        optional("output_file", ParamType::String, "Output CSV filename", "extracted-data.csv"),
        optional("save_location", ParamType::String, "Directory path to save the CSV file"),
        optional("include_headers", ParamType::Boolean,
                 "Whether to include column headers in the CSV", "true"),
        optional("file_mode", ParamType::String,
                 "File mode: 'create' (overwrite) or 'append' (add to existing)", "create")},
       CommandType::Extraction},
  };
}

// The three waits for a page state give timeout a default of "30", against "10" for click. The
// duration of sleep is also typed Timeout, but it is required and is itself the time to wait, not
// an upper limit.
std::vector<CommandDefinition> wait_commands() {
  return {
      {"wait_for_element", "Wait for an element to appear on the page",
       {required("selector", ParamType::Selector,
                 "CSS selector or XPath of the element to wait for"),
        optional("timeout", ParamType::Timeout, "Maximum time to wait (in seconds)", "30"),
        optional("visible", ParamType::Boolean, "Whether the element must be visible", "true")},
       CommandType::Wait},
      {"wait_for_text", "Wait for specific text to appear on the page",
       {required("text", ParamType::String, "Text to wait for"),
        optional("timeout", ParamType::Timeout, "Maximum time to wait (in seconds)", "30"),
        optional("selector", ParamType::Selector, "CSS selector to limit search scope")},
       CommandType::Wait},
      {"wait_for_page_load", "Wait for the page to fully load",
       {optional("timeout", ParamType::Timeout, "Maximum time to wait (in seconds)", "30")},
       CommandType::Wait},
      {"sleep", "Wait for a specific amount of time",
       {required("duration", ParamType::Timeout, "Time to wait in seconds")},
       CommandType::Wait},
  };
}

// These commands take no timeout, unlike the wait family: they describe a check of the page, not a
// wait for it to change. For text_contains the listed default is a search that ignores case.
std::vector<CommandDefinition> condition_commands() {
  return {
      {"element_exists", "Check if an element exists on the page",
       {required("selector", ParamType::Selector, "CSS selector or XPath of the element to check")},
       CommandType::Condition},
      {"element_visible", "Check if an element is visible on the page",
       {required("selector", ParamType::Selector, "CSS selector or XPath of the element to check")},
       CommandType::Condition},
      {"text_contains", "Check if the page or element contains specific text",
       {required("text", ParamType::String, "Text to search for"),
        optional("selector", ParamType::Selector, "CSS selector to limit search scope"),
        optional("case_sensitive", ParamType::Boolean,
                 "Whether the search should be case sensitive", "false")},
       CommandType::Condition},
  };
}

// The type Setup also covers steps from the middle or end of a run, such as take_screenshot,
// loop_continue and end_execution. The timeout of inject_javascript is typed Number, not Timeout
// as in the other families, so code that picks out timeouts by ParamType will not see it.
std::vector<CommandDefinition> setup_commands() {
  return {
      {"set_window_size", "Set the browser window size",
       {required("width", ParamType::Number, "Window width in pixels"),
        required("height", ParamType::Number, "Window height in pixels")},
       CommandType::Setup},
      {"take_screenshot", "Take a screenshot of the current page",
       {optional("filename", ParamType::String,
                 "Filename for the screenshot (auto-generated if not provided)"),
        optional("full_page", ParamType::Boolean,
                 "Whether to capture the full page or just viewport", "false")},
       CommandType::Setup},
      {"inject_javascript", "Execute custom JavaScript code in the browser",
       {required("js_code", ParamType::String, "JavaScript code to execute in the browser context"),
        optional("wait_for_completion", ParamType::Boolean,
                 "Whether to wait for the JavaScript execution to complete", "true"),
        optional("timeout", ParamType::Number, "Timeout in seconds for JavaScript execution",
                 "10")},
       CommandType::Setup},
      {"end_execution", "Terminate the execution flow", {}, CommandType::Setup},
      {"loop_continue", "Continue the active multi-input loop or exit it when complete", {},
       CommandType::Setup},
  };
}

// Takes the list by value so that its definitions can be moved into the map. Command names must be
// unique over all families, because the key is the bare name with no family in it.
void add_all(CommandDefinitions& into, std::vector<CommandDefinition> family) {
  for (auto& definition : family) {
    // The name is copied before the definition is moved: the definition keeps its own name, and a
    // moved-from string could not be relied on as the key.
    std::string key = definition.name;
    into.emplace(std::move(key), std::move(definition));
  }
}

}  // namespace

CommandDefinitions build_command_definitions() {
  // The families hold 4, 4, 4, 4, 3 and 5 commands with no name repeated, so the map ends with 24
  // entries and the order of these calls does not change what a lookup finds. A new family has to
  // be added here, or find_command_definition will not know its commands.
  CommandDefinitions definitions;
  add_all(definitions, navigation_commands());
  add_all(definitions, interaction_commands());
  add_all(definitions, extraction_commands());
  add_all(definitions, wait_commands());
  add_all(definitions, condition_commands());
  add_all(definitions, setup_commands());
  return definitions;
}

const records::CommandDefinition* find_command_definition(const CommandDefinitions& definitions,
                                                          const std::string& name) {
  auto it = definitions.find(name);
  // The pointer refers to the entry inside definitions, so it is good only while that map lives
  // and keeps the entry; a temporary map would leave it dangling. A name not in the table, such as
  // "hover", gives nullptr, which the caller must test for.
  return it == definitions.end() ? nullptr : &it->second;
}

}  // namespace gleanary::scrapper
