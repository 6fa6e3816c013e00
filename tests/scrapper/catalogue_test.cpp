/*
 * Checks the command catalogue against two hand-written tables, one of commands and one of
 * parameters, and against exact JSON for a few entries. Each test builds its own catalogue with
 * build_command_definitions, so none depends on another. The first two tests walk the tables and
 * the catalogue in opposite directions and cover each other's gaps; the later ones pin single
 * rules, such as exact lookup and which parameters are both required and given a default. A change
 * to a command's text, order or default has to be made in the tables as well.
 */
#include "scrapper/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/writer.h"

namespace gleanary::scrapper {
namespace {

// The type is kept as text and compared with the result of records::to_string, so a change in the
// enum's spelling fails here as well as a wrong type.
struct CommandRow {
  std::string name;
  std::string command_type;
  std::string description;
};

// One parameter, tied to its command by the command's name. default_value is nullopt when there is
// no default, which is not the same as a default with empty text. Numbers and booleans are held as
// text too, such as "10" and "true".
struct ParameterRow {
  std::string command;
  std::string name;
  std::string param_type;
  bool required;
  std::optional<std::string> default_value;
  std::string description;
};

// The catalogue as the page is promised it, one row per command and per parameter, the
// parameters of each command in their order.
const std::vector<CommandRow>& expected_commands() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // and all tests share one table. The order of these 24 rows does not matter, as they are looked
  // up by name.
  static const std::vector<CommandRow> rows = {
      {"navigate", "Navigation", "Navigate to a specific URL"},
      {"go_back", "Navigation", "Navigate back to the previous page"},
      {"go_forward", "Navigation", "Navigate forward to the next page"},
      {"refresh", "Navigation", "Refresh the current page"},
      {"click", "Interaction", "Click on an element"},
      {"type_text", "Interaction", "Type text into an input field"},
      {"select_option", "Interaction", "Select an option from a dropdown"},
      {"scroll", "Interaction", "Scroll the page or an element"},
      {"extract_text", "Extraction", "Extract text content from elements"},
      {"extract_html", "Extraction", "Extract HTML content from elements"},
      {"extract_links", "Extraction", "Extract all links from the page or specific elements"},
      {"wait_for_element", "Wait", "Wait for an element to appear on the page"},
      {"wait_for_text", "Wait", "Wait for specific text to appear on the page"},
      {"wait_for_page_load", "Wait", "Wait for the page to fully load"},
      {"sleep", "Wait", "Wait for a specific amount of time"},
      {"element_exists", "Condition", "Check if an element exists on the page"},
      {"element_visible", "Condition", "Check if an element is visible on the page"},
      {"text_contains", "Condition", "Check if the page or element contains specific text"},
      {"set_window_size", "Setup", "Set the browser window size"},
      {"take_screenshot", "Setup", "Take a screenshot of the current page"},
      {"structured_extract", "Extraction", "Extract structured data with custom columns from multiple rows"},
      {"inject_javascript", "Setup", "Execute custom JavaScript code in the browser"},
      {"end_execution", "Setup", "Terminate the execution flow"},
      {"loop_continue", "Setup", "Continue the active multi-input loop or exit it when complete"},
  };
  return rows;
}

const std::vector<ParameterRow>& expected_parameters() {
  // Here the order counts, but only among the rows of one command: they are compared by position
  // with the definition's parameters. A command without rows is taken to have no parameters, which
  // is the case for five of the 24.
  static const std::vector<ParameterRow> rows = {
      {"navigate", "url", "Url", true, std::nullopt, "The URL to navigate to"},
      {"click", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of the element to click"},
      {"click", "timeout", "Timeout", false, "10", "Maximum time to wait for element (in seconds)"},
      {"type_text", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of the input element"},
      {"type_text", "text", "String", true, std::nullopt, "Text to type into the field"},
      {"type_text", "texts", "String", false, std::nullopt, "Multiple texts to type sequentially"},
      {"type_text", "clear_first", "Boolean", false, "true", "Whether to clear the field before typing"},
      {"select_option", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of the select element"},
      {"select_option", "value", "String", false, std::nullopt, "Value attribute of the option to select"},
      {"select_option", "text", "String", false, std::nullopt, "Visible text of the option to select"},
      {"select_option", "index", "Number", false, std::nullopt, "Index of the option to select (0-based)"},
      {"scroll", "direction", "String", true, "down", "Direction to scroll: 'up', 'down', 'left', 'right'"},
      {"scroll", "amount", "Number", false, "500", "Amount to scroll in pixels"},
      {"scroll", "selector", "Selector", false, std::nullopt, "CSS selector of element to scroll (if not page)"},
      {"extract_text", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of elements to extract text from"},
      {"extract_text", "multiple", "Boolean", false, "false", "Whether to extract from multiple elements"},
      {"extract_text", "attribute", "String", false, std::nullopt, "Specific attribute to extract instead of text"},
      {"extract_html", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of elements to extract HTML from"},
      {"extract_html", "multiple", "Boolean", false, "false", "Whether to extract from multiple elements"},
      {"extract_html", "inner_html", "Boolean", false, "true", "Whether to get inner HTML instead of outer HTML"},
      {"extract_html", "save_location", "String", false, std::nullopt, "Directory path to save HTML files"},
      {"extract_html", "filename", "String", false, "extracted-html", "Base filename for saved HTML files"},
      {"extract_links", "selector", "Selector", false, "a", "CSS selector to limit link extraction scope"},
      {"extract_links", "absolute_urls", "Boolean", false, "true", "Whether to return absolute URLs"},
      {"wait_for_element", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of the element to wait for"},
      {"wait_for_element", "timeout", "Timeout", false, "30", "Maximum time to wait (in seconds)"},
      {"wait_for_element", "visible", "Boolean", false, "true", "Whether the element must be visible"},
      {"wait_for_text", "text", "String", true, std::nullopt, "Text to wait for"},
      {"wait_for_text", "timeout", "Timeout", false, "30", "Maximum time to wait (in seconds)"},
      {"wait_for_text", "selector", "Selector", false, std::nullopt, "CSS selector to limit search scope"},
      {"wait_for_page_load", "timeout", "Timeout", false, "30", "Maximum time to wait (in seconds)"},
      {"sleep", "duration", "Timeout", true, std::nullopt, "Time to wait in seconds"},
      {"element_exists", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of the element to check"},
      {"element_visible", "selector", "Selector", true, std::nullopt, "CSS selector or XPath of the element to check"},
      {"text_contains", "text", "String", true, std::nullopt, "Text to search for"},
      {"text_contains", "selector", "Selector", false, std::nullopt, "CSS selector to limit search scope"},
      {"text_contains", "case_sensitive", "Boolean", false, "false", "Whether the search should be case sensitive"},
      {"set_window_size", "width", "Number", true, std::nullopt, "Window width in pixels"},
      {"set_window_size", "height", "Number", true, std::nullopt, "Window height in pixels"},
      {"take_screenshot", "filename", "String", false, std::nullopt, "Filename for the screenshot (auto-generated if not provided)"},
      {"take_screenshot", "full_page", "Boolean", false, "false", "Whether to capture the full page or just viewport"},
      {"structured_extract", "row_selector", "Selector", true, std::nullopt, "CSS selector that identifies each row/item to extract data from"},
      {"structured_extract", "columns", "String", true, std::nullopt, "Array of column definitions with name, selector, and attribute"},
      {"structured_extract", "output_file", "String", false, "extracted-data.csv", "Output CSV filename"},
      {"structured_extract", "save_location", "String", false, std::nullopt, "Directory path to save the CSV file"},
      {"structured_extract", "include_headers", "Boolean", false, "true", "Whether to include column headers in the CSV"},
      {"structured_extract", "file_mode", "String", false, "create", "File mode: 'create' (overwrite) or 'append' (add to existing)"},
      {"inject_javascript", "js_code", "String", true, std::nullopt, "JavaScript code to execute in the browser context"},
      {"inject_javascript", "wait_for_completion", "Boolean", false, "true", "Whether to wait for the JavaScript execution to complete"},
      {"inject_javascript", "timeout", "Number", false, "10", "Timeout in seconds for JavaScript execution"},
  };
  return rows;
}

TEST(CommandCatalogue, HoldsExactlyTheListedCommandsWithTheirTexts) {
  const CommandDefinitions catalogue = build_command_definitions();
  // Equal sizes together with a successful lookup of each distinct row mean that the two sets are
  // the same. The size alone would miss a renamed command, and the lookups alone would miss an
  // extra one.
  ASSERT_EQ(catalogue.size(), expected_commands().size());
  for (const auto& row : expected_commands()) {
    SCOPED_TRACE(row.name);
    const auto* definition = find_command_definition(catalogue, row.name);
    // An assertion, because the lines below follow the pointer. It leaves the whole test, so the
    // rows after a missing command are not checked in that run.
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->name, row.name);
    EXPECT_EQ(records::to_string(definition->command_type), row.command_type);
    EXPECT_EQ(definition->description, row.description);
  }
}

TEST(CommandCatalogue, ParametersKeepTheirOrderTypesDefaultsAndTexts) {
  const CommandDefinitions catalogue = build_command_definitions();
  std::map<std::string, std::vector<ParameterRow>> by_command;
  // Appending keeps the table's order within each command, so scroll ends up with direction,
  // amount, selector at indexes 0, 1 and 2.
  for (const auto& row : expected_parameters()) by_command[row.command].push_back(row);

  // The walk goes over the catalogue and not the table, so rows for a command that the catalogue
  // lacks would be passed over here. The test above is the one that catches a missing command.
  for (const auto& [name, definition] : catalogue) {
    SCOPED_TRACE(name);
    // operator[] adds an empty list for a command without rows. For go_back the expected size is
    // thus 0, and a parameter added to it in the catalogue fails the size check.
    const auto& expected = by_command[name];
    // This must come before the loop, which uses one index for both lists and takes its bound from
    // the expected one. A shorter actual list would otherwise be read past its end.
    ASSERT_EQ(definition.parameters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& actual = definition.parameters[i];
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(actual.name, expected[i].name);
      EXPECT_EQ(records::to_string(actual.param_type), expected[i].param_type);
      EXPECT_EQ(actual.required, expected[i].required);
      // Both sides are optionals: two empty ones are equal, and an empty one never equals a text.
      // A default that is dropped, or one that is added, therefore fails just as a changed value
      // does.
      EXPECT_EQ(actual.default_value, expected[i].default_value);
      EXPECT_EQ(actual.description, expected[i].description);
    }
  }
}

TEST(CommandCatalogue, EachEntryIsStoredUnderItsOwnName) {
  for (const auto& [key, definition] : build_command_definitions()) {
    // An entry filed under a wrong key could still hold the right name inside, so the key and the
    // stored name are compared directly.
    EXPECT_EQ(key, definition.name);
  }
}

TEST(CommandCatalogue, CommandsWithoutParametersAreTheFiveFlowAndHistorySteps) {
  // A set gives a fixed order, so the comparison below does not depend on how the catalogue is
  // iterated. It fails both when a sixth command has no parameters and when one of the five gains
  // some.
  std::set<std::string> without;
  for (const auto& [name, definition] : build_command_definitions()) {
    if (definition.parameters.empty()) without.insert(name);
  }
  EXPECT_EQ(without, (std::set<std::string>{"go_back", "go_forward", "refresh", "end_execution",
                                            "loop_continue"}));
}

TEST(CommandCatalogue, OnlyScrollDirectionIsRequiredWithADefault) {
  std::vector<std::string> required_with_default;
  for (const auto& [name, definition] : build_command_definitions()) {
    for (const auto& parameter : definition.parameters) {
      // The optional is tested for having a value, not for what the value says, so a default of
      // "false" would count as well.
      if (parameter.required && parameter.default_value) {
        required_with_default.push_back(name + "." + parameter.name);
      }
    }
  }
  // Comparing the whole list also fixes the number of hits at one. With a second such parameter
  // the expected order would follow the catalogue's iteration.
  EXPECT_EQ(required_with_default, std::vector<std::string>{"scroll.direction"});
}

TEST(CommandCatalogue, LookupMatchesNamesExactly) {
  const CommandDefinitions catalogue = build_command_definitions();
  EXPECT_NE(find_command_definition(catalogue, "navigate"), nullptr);
  // Near misses of one real name: other case, a trailing space, a missing last letter. They rule
  // out folding case, trimming and matching by prefix. "urls" is a key that navigate blocks can
  // carry in their parameters, not a command.
  for (const char* name : {"Navigate", "navigate ", "navigat", "", "NAVIGATE", "urls"}) {
    EXPECT_EQ(find_command_definition(catalogue, name), nullptr) << name;
  }
}

// Entries as the page reads them: members in their fixed order, defaults always as text.
TEST(CommandCatalogue, EntriesWriteTheirExactJsonText) {
  const CommandDefinitions catalogue = build_command_definitions();
  // The four entries cover the different shapes: an empty parameter list, a missing default
  // written as null, and defaults of text, number and boolean parameters, all in quotes as in
  // "500" and "false". The raw strings need the delimiter j because the text of scroll contains a
  // closing parenthesis followed by a quote, which would end a plain raw string early.
  // Neighbouring pieces are joined by the compiler into one text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"go_back",
       R"j({"name":"go_back","description":"Navigate back to the previous page","parameters":[],)j"
       R"j("command_type":"Navigation"})j"},
      {"sleep",
       R"j({"name":"sleep","description":"Wait for a specific amount of time","parameters":[)j"
       R"j({"name":"duration","param_type":"Timeout","required":true,)j"
       R"j("description":"Time to wait in seconds","default_value":null}],"command_type":"Wait"})j"},
      {"scroll",
       R"j({"name":"scroll","description":"Scroll the page or an element","parameters":[)j"
       R"j({"name":"direction","param_type":"String","required":true,)j"
       R"j("description":"Direction to scroll: 'up', 'down', 'left', 'right'","default_value":"down"},)j"
       R"j({"name":"amount","param_type":"Number","required":false,)j"
       R"j("description":"Amount to scroll in pixels","default_value":"500"},)j"
       R"j({"name":"selector","param_type":"Selector","required":false,)j"
       R"j("description":"CSS selector of element to scroll (if not page)","default_value":null}],)j"
       R"j("command_type":"Interaction"})j"},
      {"text_contains",
       R"j({"name":"text_contains","description":"Check if the page or element contains specific text",)j"
       R"j("parameters":[{"name":"text","param_type":"String","required":true,)j"
       R"j("description":"Text to search for","default_value":null},)j"
       R"j({"name":"selector","param_type":"Selector","required":false,)j"
       R"j("description":"CSS selector to limit search scope","default_value":null},)j"
       R"j({"name":"case_sensitive","param_type":"Boolean","required":false,)j"
       R"j("description":"Whether the search should be case sensitive","default_value":"false"}],)j"
       R"j("command_type":"Condition"})j"},
  };
  for (const auto& [name, text] : cases) {
    const auto* definition = find_command_definition(catalogue, name);
    ASSERT_NE(definition, nullptr) << name;
    // Comparing the written text and not parsed values makes the order of the members, the spacing
    // and the quotes around defaults part of the check. Parsed objects could be equal although the
    // page receives other text.
    EXPECT_EQ(json::write(definition->to_json()), text);
  }
}

}  // namespace
}  // namespace gleanary::scrapper
