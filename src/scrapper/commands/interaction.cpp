/*
 * Turns a step's parameters into clicks, typing, option choices and scrolling on the page that
 * ctx.driver controls. The clicking, typing and selecting commands read their required parameters,
 * look the element up through find_element_with_retry and then act on it. The first step that
 * fails ends the command with its own error, so a missing selector sends nothing to the browser.
 * Scrolling works out its distances first and then acts through a script. Success carries no data.
 */
#include <fmt/format.h>

#include <limits>

#include "scrapper/commands/commands.h"
#include "scrapper/commands/outcome.h"
#include "scrapper/element_search.h"
#include "scrapper/numbers.h"

namespace gleanary::scrapper::commands {
namespace {

constexpr double kDefaultClickTimeout = 10;
constexpr double kDefaultScrollAmount = 500;
constexpr const char* kScrollIntoView =
    "arguments[0].scrollIntoView({block: \"center\", inline: \"center\"});";

// The lowest 64-bit value has no positive counterpart, and negating it would be signed overflow,
// so it becomes the maximum instead. Ordinary values just change sign: 500 gives -500.
std::int64_t negated(std::int64_t value) {
  return value == std::numeric_limits<std::int64_t>::min()
             ? std::numeric_limits<std::int64_t>::max()
             : -value;
}

// Gives {x, y} as window.scrollBy takes them, positive meaning right and down: "up" with 500 gives
// {0, -500}. The words match exactly, so "Down" is an error, and a negative amount reverses the
// direction.
Result<std::pair<std::int64_t, std::int64_t>> scroll_distances(const std::string& direction,
                                                               std::int64_t amount) {
  if (direction == "up") return std::pair<std::int64_t, std::int64_t>{0, negated(amount)};
  if (direction == "down") return std::pair<std::int64_t, std::int64_t>{0, amount};
  if (direction == "left") return std::pair<std::int64_t, std::int64_t>{negated(amount), 0};
  if (direction == "right") return std::pair<std::int64_t, std::int64_t>{amount, 0};
  return make_error("Invalid scroll direction: " + direction);
}

CommandOutcome click_element(const CommandContext& ctx, const webdriver::Element& element) {
  return no_data_or(ctx.driver.click(element));
}

}  // namespace

CommandOutcome click(const CommandContext& ctx, const ParamMap& params) {
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  // The other commands pass std::nullopt here, so a "timeout" parameter has an effect on clicks
  // only.
  const auto timeout = to_u64_saturating(number_param_or(params, "timeout", kDefaultClickTimeout));
  auto element = find_element_with_retry(ctx, *selector, timeout);
  if (!element) return failure(std::move(element));
  return click_element(ctx, *element);
}

CommandOutcome type_text(const CommandContext& ctx, const ParamMap& params) {
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  auto text = get_string_param(params, "text");
  if (!text) return failure(std::move(text));
  const bool clear_first = bool_param_or(params, "clear_first", true);
  auto element = find_element_with_retry(ctx, *selector, std::nullopt);
  if (!element) return failure(std::move(element));
  // A failed clear ends the command before a key is sent, so new text is not mixed with what the
  // field still holds.
  if (clear_first) {
    if (auto cleared = ctx.driver.clear(*element); !cleared) return failure(std::move(cleared));
  }
  return no_data_or(ctx.driver.send_keys(*element, *text));
}

// Value, text and index are tried in that order, and the first that can be read decides. If it
// matches nothing the command fails; the next one is not tried.
CommandOutcome select_option(const CommandContext& ctx, const ParamMap& params) {
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  auto list = find_element_with_retry(ctx, *selector, std::nullopt);
  if (!list) return failure(std::move(list));

  std::string expression;
  if (auto value = get_string_param(params, "value")) {
    // Relative to the list, so another list's option with the same value never counts; the
    // literal is quoted to suit the text, so values with apostrophes still match.
    expression = ".//option[@value=" + xpath_string_literal(*value) + "]";
  } else if (auto text = get_string_param(params, "text")) {
    // Compares a whole text node of the option, so case and surrounding spaces count.
    expression = ".//option[text()=" + xpath_string_literal(*text) + "]";
  } else if (auto index = get_number_param(params, "index")) {
    auto options = ctx.driver.find_elements_from(*list, webdriver::Locator::css("option"));
    if (!options) return failure(std::move(options));
    const std::uint64_t position = to_u64_saturating(*index);
    // Positions start at zero: with three options, 2 is the last and 3 is refused before the
    // vector is read.
    if (position >= options->size()) {
      return make_error("Option index " + number_text(*index) + " not found");
    }
    return click_element(ctx, (*options)[position]);
  } else {
    return make_error("Must provide either value, text, or index parameter");
  }
  auto option = ctx.driver.find_element_from(*list, webdriver::Locator::xpath(expression));
  if (!option) return failure(std::move(option));
  return click_element(ctx, *option);
}

CommandOutcome scroll(const CommandContext& ctx, const ParamMap& params) {
  auto direction = get_string_param(params, "direction");
  if (!direction) return failure(std::move(direction));
  const auto amount = to_i64_saturating(number_param_or(params, "amount", kDefaultScrollAmount));
  // Checked before the selector is read, so an element scroll needs a valid direction too,
  // although it centers the element and leaves the distances unused.
  auto distances = scroll_distances(*direction, amount);
  if (!distances) return failure(std::move(distances));

  if (auto selector = get_string_param(params, "selector")) {
    auto element = find_element_with_retry(ctx, *selector, std::nullopt);
    if (!element) return failure(std::move(element));
    // The script's arguments travel as one array, and its first entry is what the script sees as
    // arguments[0].
    json::Value args = json::Value::array({element->to_json()});
    auto done = ctx.driver.execute_script(kScrollIntoView, args);
    if (!done) return failure(std::move(done));
    return no_data();
  }
  // With the default amount, "down" sends window.scrollBy(0, 500).
  auto done = ctx.driver.execute_script(
      fmt::format("window.scrollBy({}, {})", distances->first, distances->second));
  if (!done) return failure(std::move(done));
  return no_data();
}

}  // namespace gleanary::scrapper::commands
