#pragma once
// Finding elements for the commands: the selector rule, the search with retry, the search
// for all matches and the immediate searches that switch the implicit wait off around them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "scrapper/command_context.h"
#include "webdriver/element.h"

namespace gleanary::scrapper {

// The pause between two attempts of a search.
inline constexpr std::chrono::milliseconds kSearchPause{500};
// The implicit wait an immediate search leaves behind.
inline constexpr std::uint64_t kRestoredImplicitWaitMs = 30'000;

// XPath when the text begins with "//" or "(//", otherwise a CSS selector.
bool is_xpath(std::string_view selector);
webdriver::Locator locator_for(const std::string& selector);

// One Find Element without a timeout; with a timeout of T seconds up to 2T+1 of them with
// pauses between, none started once T seconds have passed since the first (which always
// runs). Fails with "Element not found: {selector} - {last error}", at once when the last
// error shows the session cannot go on (driver unreachable, session or window gone).
Result<webdriver::Element> find_element_with_retry(const CommandContext& ctx,
                                                   const std::string& selector,
                                                   std::optional<std::uint64_t> timeout);

// One Find Elements; no match is an empty list. Fails with "Elements not found: {} - {}".
Result<std::vector<webdriver::Element>> find_elements(const CommandContext& ctx,
                                                      const std::string& selector);

// One Find Element with the implicit wait at 0, which is 30 s afterwards whatever it was.
// `gone`, when given, receives the search's error when it showed that the driver or the
// session cannot go on (the later Set Timeouts may well succeed on a closed window).
Result<webdriver::Element> find_element_immediately(const CommandContext& ctx,
                                                    const std::string& selector,
                                                    std::optional<std::string>* gone = nullptr);

// Find Elements over the whole document with the implicit wait at 0, 30 s afterwards.
Result<std::vector<webdriver::Element>> find_rows_immediately(const CommandContext& ctx,
                                                              const std::string& selector);

// `text` as an XPath string literal: in apostrophes, in double quotes when it holds an
// apostrophe, and as concat() of both kinds when it holds both.
std::string xpath_string_literal(std::string_view text);

// Sets only the implicit wait.
Status set_implicit_wait(const CommandContext& ctx, std::uint64_t milliseconds);

}  // namespace gleanary::scrapper
