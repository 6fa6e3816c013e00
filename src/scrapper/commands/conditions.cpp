/*
 * Answers yes-or-no questions about the current page as boolean data. The two element checks make
 * an immediate search and turn a missing element into false, using a separate slot to learn that
 * the browser could not be asked, which is an error instead. The text check differs: an element it
 * cannot find is a failure, because there is then no text to judge.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "scrapper/commands/commands.h"
#include "logging/console.h"
#include "scrapper/commands/outcome.h"
#include "scrapper/element_search.h"

namespace gleanary::scrapper::commands {
using logging::console_line;

namespace {

// Full Unicode lower-case mapping (final sigma included), not locale-tailored.
std::string unicode_lower(const std::string& text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  // The root locale keeps the result the same on every machine: "I" becomes "i" even where Turkish
  // rules would give a dotless letter.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

CommandOutcome element_exists(const CommandContext& ctx, const ParamMap& params) {
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  console_line("🔍 Checking element existence for selector: " + *selector);
  // "Not there" is only an answer while the browser can still be asked.
  std::optional<std::string> gone;
  const bool exists = find_element_immediately(ctx, *selector, &gone).ok();
  if (gone) return make_error(std::move(*gone));
  console_line("🔍 Element exists result: " + bool_text(exists));
  return with_data(exists);
}

CommandOutcome element_visible(const CommandContext& ctx, const ParamMap& params) {
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  console_line("👁️  Checking element visibility for selector: " + *selector);
  std::optional<std::string> gone;
  auto element = find_element_immediately(ctx, *selector, &gone);
  // Tested before the element, because a lost browser also leaves no element and would otherwise
  // be reported as false.
  if (gone) return make_error(std::move(*gone));
  if (!element) {
    console_line("👁️  Element not found, returning false");
    return with_data(false);
  }
  auto shown = ctx.driver.is_displayed(*element);
  if (!shown) return failure(std::move(shown));
  console_line("👁️  Element visible result: " + bool_text(*shown));
  return with_data(*shown);
}

CommandOutcome text_contains(const CommandContext& ctx, const ParamMap& params) {
  auto text = get_string_param(params, "text");
  if (!text) return failure(std::move(text));
  auto selector = get_string_param(params, "selector");
  const bool case_sensitive = bool_param_or(params, "case_sensitive", false);

  // A given selector goes through the retrying search, while the body fallback is asked for once.
  Result<webdriver::Element> element =
      selector ? find_element_with_retry(ctx, *selector, std::nullopt)
               : ctx.driver.find_element(webdriver::Locator::css("body"));
  if (!element) return failure(std::move(element));
  auto content = ctx.driver.text(*element);
  if (!content) return failure(std::move(content));
  if (case_sensitive) return with_data(content->find(*text) != std::string::npos);
  // Both sides are lowered, so "ÄPFEL" is found in "Zwei Äpfel".
  return with_data(unicode_lower(*content).find(unicode_lower(*text)) != std::string::npos);
}

}  // namespace gleanary::scrapper::commands
