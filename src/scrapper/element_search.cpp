/*
 * Turns a selector string into a locator and runs it against the driver in two ways. The patient
 * search repeats a failed lookup until its attempts or its time run out. The immediate searches
 * set the session's implicit wait to 0, look once and then set the wait to a fixed value; that
 * wait is state of the session, so it also affects whatever command runs next. Failures carry the
 * selector and the driver's own error text.
 */
#include "scrapper/element_search.h"

#include <algorithm>
#include <chrono>

#include "logging/console.h"
#include "scrapper/numbers.h"

namespace gleanary::scrapper {
using logging::console_line;

bool is_xpath(std::string_view selector) {
  // Searching backwards from position 0 tests only the start of the text, so ".//a" and "/html"
  // are taken as CSS.
  return selector.rfind("//", 0) == 0 || (selector.size() >= 3 && selector.rfind("(//", 0) == 0);
}

webdriver::Locator locator_for(const std::string& selector) {
  return is_xpath(selector) ? webdriver::Locator::xpath(selector)
                            : webdriver::Locator::css(selector);
}

Result<webdriver::Element> find_element_with_retry(const CommandContext& ctx,
                                                   const std::string& selector,
                                                   std::optional<std::uint64_t> timeout) {
  const auto locator = locator_for(selector);
  // Counts retries after the first attempt: 3 seconds gives 6, so at most seven lookups, and no
  // timeout gives 0, so one lookup.
  const std::uint64_t limit = timeout ? doubled_saturating(*timeout) : 0;
  // Each attempt may itself wait out the implicit wait, so the count alone would let a
  // missing element hold the step for 2T+1 implicit waits.
  const auto started = std::chrono::steady_clock::now();
  // Capped before the cast, so a huge timeout cannot turn into a negative number of seconds.
  const auto allowed = std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(
      timeout.value_or(0), std::chrono::seconds(kLongestPause).count())));
  std::uint64_t attempts = 0;
  while (true) {
    auto found = ctx.driver.find_element(locator);
    if (found) return found;
    // A dead driver or a closed session will not produce the element by waiting.
    if (attempts >= limit || ctx.driver.lost() ||
        std::chrono::steady_clock::now() - started >= allowed) {
      return make_error("Element not found: " + selector + " - " + found.error());
    }
    // A failed pause ends the search with the pause's own error, not with "Element not found".
    if (auto paused = ctx.pause(kSearchPause); !paused) return std::move(paused).take_error();
    ++attempts;
  }
}

Result<std::vector<webdriver::Element>> find_elements(const CommandContext& ctx,
                                                      const std::string& selector) {
  auto found = ctx.driver.find_elements(locator_for(selector));
  if (!found) return make_error("Elements not found: " + selector + " - " + found.error());
  return found;
}

// XPath 1.0 has no escape inside a literal, hence the three forms. For a'b"c the loop writes
// concat('a', "'", 'b"c'). The loop is reached only when both quotes occur, so concat() gets the
// two arguments it needs at least.
std::string xpath_string_literal(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  // Both quotes: apostrophe-free runs in apostrophes, each apostrophe in double quotes.
  std::string out = "concat(";
  std::size_t start = 0;
  bool first = true;
  // A text ending in an apostrophe leaves start equal to the size; substr accepts that, and the
  // empty run is skipped.
  while (start <= text.size()) {
    std::size_t quote = text.find('\'', start);
    std::string_view run = text.substr(start, quote == std::string_view::npos ? quote : quote - start);
    if (!run.empty()) {
      out += (first ? "'" : ", '") + std::string(run) + "'";
      first = false;
    }
    if (quote == std::string_view::npos) break;
    out += first ? "\"'\"" : ", \"'\"";
    first = false;
    start = quote + 1;
  }
  return out + ")";
}

Status set_implicit_wait(const CommandContext& ctx, std::uint64_t milliseconds) {
  webdriver::Timeouts timeouts;
  timeouts.implicit_ms = milliseconds;
  return ctx.driver.set_timeouts(timeouts);
}

Result<webdriver::Element> find_element_immediately(const CommandContext& ctx,
                                                    const std::string& selector,
                                                    std::optional<std::string>* gone) {
  // Each request that fails says whether the session is gone; a later success may not undo it.
  auto note_gone = [&] {
    // Only an empty optional is filled, so the first sign of a lost session is kept, even one the
    // caller passed in.
    if (gone != nullptr && !*gone) *gone = ctx.driver.lost();
  };
  const auto locator = locator_for(selector);
  console_line("🔧 Setting implicit wait to 0 for immediate search");
  if (auto set = set_implicit_wait(ctx, 0); !set) {
    note_gone();
    return std::move(set).take_error();
  }
  console_line("🔍 Performing immediate search for: " + selector);
  auto found = ctx.driver.find_element(locator);
  if (!found) note_gone();
  console_line("🔧 Restoring implicit wait timeout to 30 seconds");
  // Runs before the search result is looked at, so a failed search also gets its wait restored. If
  // the restore fails, its error is returned even when the element was found.
  if (auto set = set_implicit_wait(ctx, kRestoredImplicitWaitMs); !set) {
    note_gone();
    return std::move(set).take_error();
  }
  if (found) {
    console_line("✅ Element found immediately");
    return found;
  }
  console_line("❌ Element not found: " + found.error());
  return make_error("Element not found: " + selector + " - " + found.error());
}

Result<std::vector<webdriver::Element>> find_rows_immediately(const CommandContext& ctx,
                                                              const std::string& selector) {
  const auto locator = locator_for(selector);
  if (auto set = set_implicit_wait(ctx, 0); !set) return std::move(set).take_error();
  auto found = ctx.driver.find_elements(locator);
  // The same order as in find_element_immediately: restore first, then judge the search, so a
  // restore error hides a search error.
  if (auto set = set_implicit_wait(ctx, kRestoredImplicitWaitMs); !set) {
    return std::move(set).take_error();
  }
  if (!found) return make_error("Elements not found: " + selector + " - " + found.error());
  return found;
}

}  // namespace gleanary::scrapper
