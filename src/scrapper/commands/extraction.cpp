/*
 * Reads text, HTML and link targets from the page and returns them as strings, arrays or objects.
 * Each command parses its parameters first, then finds its elements, then reads them one by one,
 * and the first failing step ends the command with that error. HTML extraction can also write what
 * it read to disk, which changes the shape of its result: plain content when nothing was saved, an
 * object with content and paths otherwise. Callers therefore have to accept both shapes.
 */
#include <map>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "json/writer.h"
#include "logging/console.h"
#include "scrapper/commands/commands.h"
#include "scrapper/commands/element_reads.h"
#include "scrapper/commands/html_files.h"
#include "scrapper/commands/outcome.h"
#include "scrapper/element_search.h"
#include "scrapper/output_folder.h"
#include "scrapper/url_check.h"
#include "scrapper/url_reference.h"

namespace gleanary::scrapper::commands {
using logging::console_line;

namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

// The maps in the console lines, as compact JSON with the keys sorted.
std::string debug_map(const ParamMap& params) {
  // Holds pointers into the parameter map, so values are copied only once, into the JSON object.
  std::map<std::string, const json::Value*> sorted;
  for (const auto& [key, value] : params) sorted.emplace(key, &value);
  json::Value object = json::Value::object();
  for (const auto& [key, value] : sorted) object[key] = *value;
  return json::write(object);
}

// The element's text, or the attribute's value ("" when it has none).
Result<std::string> read_text_or_attribute(webdriver::Session& driver,
                                           const webdriver::Element& element,
                                           const std::optional<std::string>& attribute) {
  if (!attribute) return driver.text(element);
  auto value = read_attribute(driver, element, *attribute);
  if (!value) return std::move(value).take_error();
  return value->value_or("");
}

// A missing value becomes "", so callers have a single empty case to test.
Result<std::string> read_html(webdriver::Session& driver, const webdriver::Element& element,
                              const std::string& attribute) {
  auto value = read_attribute(driver, element, attribute);
  if (!value) return std::move(value).take_error();
  return value->value_or("");
}

// The parsed parameters of extract_html, shared by its single and multiple forms. An empty
// save_location means that nothing is written, and the attribute is either innerHTML or outerHTML.
struct HtmlOptions {
  std::string selector;
  bool multiple = false;
  std::string attribute;
  std::string save_location;
  std::string filename;
};

// The empty-document fallbacks of the single form: outerHTML, then the page source.
Result<std::string> html_fallbacks(const CommandContext& ctx, const webdriver::Element& element,
                                   const std::string& attribute) {
  std::string html;
  // Skipped for outerHTML, which the caller has just read as empty; that case goes straight to the
  // page source.
  if (attribute == "innerHTML") {
    console_line("🔧 HTML selector with innerHTML is empty, trying outerHTML instead...");
    auto outer = read_html(ctx.driver, element, "outerHTML");
    if (!outer) return outer;
    html = std::move(outer).value();
    console_line("🔧 Fallback outerHTML length: " + std::to_string(html.size()));
  }
  // Also reached when the outerHTML attempt above came back empty. The result can still be empty
  // if the page source is.
  if (html.empty()) {
    console_line("🔧 HTML element content still empty, trying page source...");
    auto source = ctx.driver.page_source();
    if (!source) return source;
    html = std::move(source).value();
    console_line("🔧 Page source length: " + std::to_string(html.size()));
  }
  return html;
}

// Extracts the first match and saves it if asked. Empty HTML is a success with an empty string,
// not an error, and no file is written for it.
CommandOutcome extract_one_html(const CommandContext& ctx, const HtmlOptions& options) {
  console_line("🔍 Attempting to find element with selector: '" + options.selector + "'");
  auto element = find_element_with_retry(ctx, options.selector, std::nullopt);
  if (!element) return failure(std::move(element));
  console_line("🔍 Element found, getting attribute: '" + options.attribute + "'");
  auto read = read_html(ctx.driver, *element, options.attribute);
  if (!read) return failure(std::move(read));
  std::string html = std::move(read).value();
  // The fallbacks stand for the whole document, so they apply only to the selector spelled exactly
  // "html"; for another element they would return content that was not asked for.
  if (html.empty() && options.selector == "html") {
    auto fallback = html_fallbacks(ctx, *element, options.attribute);
    if (!fallback) return failure(std::move(fallback));
    html = std::move(fallback).value();
  }
  console_line("🔍 Final HTML extraction result: selector='" + options.selector +
               "', attribute='" + options.attribute +
               "', html_length=" + std::to_string(html.size()));
  if (html.empty()) {
    console_line("⚠️  Warning: HTML content is still empty! This might be due to:");
    console_line("   - Page not fully loaded");
    console_line("   - JavaScript-rendered content not ready");
    console_line("   - Network issues");
  }
  if (options.save_location.empty() || html.empty()) {
    console_line("🔍 Skipping single file save: save_location_empty=" +
                 flag(options.save_location.empty()) + ", html_empty=" + flag(html.empty()));
    return with_data(html);
  }
  console_line("🔍 Attempting to save single HTML file: save_location='" +
               options.save_location + "', filename='" + options.filename + "'");
  // No index is passed, so the file name carries no number.
  auto path = save_html_to_file(html, options.save_location, options.filename, std::nullopt);
  if (!path) return failure(std::move(path));
  json::Value result = json::Value::object();
  result["content"] = html;
  result["file_saved"] = *path;
  result["save_location"] = options.save_location;
  return with_data(std::move(result));
}

// Extracts every match in the order found. A failed read or save ends the command with an error,
// but files written for earlier elements stay on disk.
CommandOutcome extract_many_html(const CommandContext& ctx, const HtmlOptions& options) {
  auto elements = find_elements(ctx, options.selector);
  if (!elements) return failure(std::move(elements));
  json::Value contents = json::Value::array();
  json::Value saved = json::Value::array();
  for (std::size_t i = 0; i < elements->size(); ++i) {
    auto read = read_html(ctx.driver, (*elements)[i], options.attribute);
    if (!read) return failure(std::move(read));
    const std::string& html = *read;
    // Added before the save decision, so the content keeps one entry per element even when it is
    // empty. With three matches of which the second is empty, content has three entries while
    // files_saved has two, whose names end in _1 and _3; positions in the two arrays need not line
    // up.
    contents.push_back(html);
    if (options.save_location.empty() || html.empty()) {
      console_line("🔍 Skipping file save for element " + std::to_string(i) +
                   ": save_location_empty=" + flag(options.save_location.empty()) +
                   ", html_empty=" + flag(html.empty()));
      continue;
    }
    console_line("🔍 Attempting to save HTML file for element " + std::to_string(i) +
                 ": save_location='" + options.save_location + "', filename='" +
                 options.filename + "'");
    auto path = save_html_to_file(html, options.save_location, options.filename, i);
    if (!path) return failure(std::move(path));
    saved.push_back(*path);
  }
  // With no file written, whether from no save location, no matches or only empty ones, the result
  // is the bare array.
  if (saved.empty()) return with_data(std::move(contents));
  json::Value result = json::Value::object();
  result["content"] = std::move(contents);
  result["files_saved"] = std::move(saved);
  result["save_location"] = options.save_location;
  return with_data(std::move(result));
}

}  // namespace

// Yields one string, or an array with one string per match when multiple is set. An element
// lacking the requested attribute contributes "", so array positions still follow the matches.
CommandOutcome extract_text(const CommandContext& ctx, const ParamMap& params) {
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  const bool multiple = bool_param_or(params, "multiple", false);
  std::optional<std::string> attribute;
  // A parameter that cannot be read as a string counts as not given, and the element's text is
  // used.
  if (auto given = get_string_param(params, "attribute")) attribute = *given;

  if (!multiple) {
    auto element = find_element_with_retry(ctx, *selector, std::nullopt);
    if (!element) return failure(std::move(element));
    auto value = read_text_or_attribute(ctx.driver, *element, attribute);
    if (!value) return failure(std::move(value));
    return with_data(*value);
  }
  auto elements = find_elements(ctx, *selector);
  if (!elements) return failure(std::move(elements));
  json::Value values = json::Value::array();
  for (const auto& element : *elements) {
    auto value = read_text_or_attribute(ctx.driver, element, attribute);
    if (!value) return failure(std::move(value));
    values.push_back(*value);
  }
  return with_data(std::move(values));
}

CommandOutcome extract_html(const CommandContext& ctx, const ParamMap& params) {
  console_line("🔍 extract_html command received parameters: " + debug_map(ctx.received));
  console_line("🔍 clean_parameters: " + debug_map(params));
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  HtmlOptions options;
  options.selector = *selector;
  options.multiple = bool_param_or(params, "multiple", false);
  // Defaults to true, so the element's own tag is left out unless the caller sets this to false.
  const bool inner_html = bool_param_or(params, "inner_html", true);
  options.save_location = string_param_or(params, "save_location", "");
  options.filename = string_param_or(params, "filename", "extracted-html");
  console_line("🔍 Parsed parameters - selector: " + options.selector +
               ", multiple: " + flag(options.multiple) + ", inner_html: " + flag(inner_html) +
               ", save_location: '" + options.save_location + "', filename: '" +
               options.filename + "'");
  options.attribute = inner_html ? "innerHTML" : "outerHTML";
  // The name is checked before the browser is asked for anything, so a bad one fails early and
  // leaves no partial set of files. Without a save location the name is unused and goes unchecked.
  if (!options.save_location.empty()) {
    if (auto named = check_file_name(options.filename); !named) return failure(std::move(named));
  }
  return options.multiple ? extract_many_html(ctx, options) : extract_one_html(ctx, options);
}

// Collects href values in match order and keeps duplicates. Without a selector it looks at every
// "a" element.
CommandOutcome extract_links(const CommandContext& ctx, const ParamMap& params) {
  const std::string selector = string_param_or(params, "selector", "a");
  const bool absolute_urls = bool_param_or(params, "absolute_urls", true);
  auto elements = find_elements(ctx, selector);
  if (!elements) return failure(std::move(elements));
  auto current = ctx.driver.current_url();
  if (!current) return failure(std::move(current));
  // The page address must parse even when absolute_urls is false or nothing matched; otherwise the
  // command fails.
  if (auto parsed = parse_absolute_url(*current); !parsed) return failure(std::move(parsed));

  json::Value links = json::Value::array();
  for (const auto& element : *elements) {
    auto href = ctx.driver.attribute(element, "href");
    if (!href) return failure(std::move(href));
    // An anchor without an href has no target, so it is left out rather than listed as an empty
    // string.
    if (!href->has_value()) continue;
    // Resolved against the page address read once before the loop, so all links share one base.
    links.push_back(absolute_urls ? resolve_reference(*current, **href) : **href);
  }
  return with_data(std::move(links));
}

}  // namespace gleanary::scrapper::commands
