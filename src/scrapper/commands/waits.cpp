#include <algorithm>
#include <chrono>
#include <cmath>

#include "scrapper/commands/commands.h"
#include "scrapper/commands/outcome.h"
#include "scrapper/element_search.h"
#include "scrapper/numbers.h"

namespace gleanary::scrapper::commands {
namespace {

constexpr double kDefaultWaitTimeout = 30;
constexpr std::uint64_t kPollSearchSeconds = 1;

// Seconds as a span, the fraction rounded to the nearest nanosecond; negative and NaN give
// nothing, spans too long to represent give the longest pause.
std::chrono::nanoseconds seconds_span(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return std::chrono::nanoseconds::zero();
  const double longest = std::chrono::duration<double>(kLongestPause).count();
  if (seconds >= longest) return kLongestPause;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

// The body's text, found anew.
Result<std::string> page_text(const CommandContext& ctx) {
  auto body = ctx.driver.find_element(webdriver::Locator::css("body"));
  if (!body) return std::move(body).take_error();
  return ctx.driver.text(*body);
}

}  // namespace

CommandOutcome wait_for_element(const CommandContext& ctx, const ParamMap& params) {
  auto selector = get_string_param(params, "selector");
  if (!selector) return failure(std::move(selector));
  const double timeout = number_param_or(params, "timeout", kDefaultWaitTimeout);
  const bool visible = bool_param_or(params, "visible", true);
  const std::uint64_t whole = to_u64_saturating(timeout);
  const std::uint64_t limit = doubled_saturating(whole);
  // A poll may wait out the session's implicit wait; the count alone would multiply it.
  const auto started = std::chrono::steady_clock::now();
  const auto allowed = std::chrono::seconds(static_cast<std::int64_t>(
      std::min<std::uint64_t>(whole, std::chrono::seconds(kLongestPause).count())));
  for (std::uint64_t polls = 0; polls < limit; ++polls) {
    // A failure only costs a poll, unless it shows the driver or session is gone.
    if (auto element = find_element_with_retry(ctx, *selector, kPollSearchSeconds)) {
      if (!visible) return no_data();
      auto shown = ctx.driver.is_displayed(*element);
      if (shown && *shown) return no_data();
    }
    if (auto gone = ctx.driver.lost()) return make_error(std::move(*gone));
    if (std::chrono::steady_clock::now() - started >= allowed) break;
    if (auto paused = ctx.pause(kSearchPause); !paused) return failure(std::move(paused));
  }
  return make_error("Element '" + *selector + "' not found within " + number_text(timeout) +
                    " seconds");
}

CommandOutcome wait_for_page_load(const CommandContext& ctx, const ParamMap& params) {
  const double timeout = number_param_or(params, "timeout", kDefaultWaitTimeout);
  const std::uint64_t limit = doubled_saturating(to_u64_saturating(timeout));
  for (std::uint64_t polls = 0; polls < limit; ++polls) {
    if (ctx.driver.find_element(webdriver::Locator::css("body"))) return no_data();
    if (auto gone = ctx.driver.lost()) return make_error(std::move(*gone));
    if (auto paused = ctx.pause(kSearchPause); !paused) return failure(std::move(paused));
  }
  return make_error("Page did not load within " + number_text(timeout) + " seconds");
}

CommandOutcome wait_for_text(const CommandContext& ctx, const ParamMap& params) {
  auto text = get_string_param(params, "text");
  if (!text) return failure(std::move(text));
  const double timeout = number_param_or(params, "timeout", kDefaultWaitTimeout);
  auto selector = get_string_param(params, "selector");

  std::optional<webdriver::Element> scope;
  if (selector) {
    auto found = find_element_with_retry(ctx, *selector, std::nullopt);
    if (!found) return failure(std::move(found));
    scope = *found;
  }
  using Clock = std::chrono::steady_clock;
  // A deadline beyond the clock's range is no deadline at all in practice.
  const auto window = std::chrono::duration_cast<Clock::duration>(
      seconds_span(static_cast<double>(to_u64_saturating(timeout))));
  const auto deadline = Clock::now() + window;
  while (Clock::now() < deadline) {
    auto searched = scope ? ctx.driver.text(*scope) : page_text(ctx);
    if (!searched) return failure(std::move(searched));
    if (searched->find(*text) != std::string::npos) return no_data();
    if (auto paused = ctx.pause(kSearchPause); !paused) return failure(std::move(paused));
  }
  return make_error("Text '" + *text + "' not found within " + number_text(timeout) + " seconds");
}

CommandOutcome sleep(const CommandContext& ctx, const ParamMap& params) {
  auto duration = get_number_param(params, "duration");
  if (!duration) return failure(std::move(duration));
  // A negative duration is no pause; an enormous one is clamped instead of overflowing.
  return no_data_or(ctx.pause(seconds_span(*duration)));
}

}  // namespace gleanary::scrapper::commands
