/*
 * Gives the commands one shared signature, so that a caller can look one up by name and run it
 * through a plain function pointer. The context supplies the browser session and the abandon
 * signal, while the second argument holds the parameters a command should read. An error result
 * means the command failed; an empty optional inside a successful result means it had nothing to
 * return. The lookup can yield nullptr, so its result must be tested before the call.
 */
#pragma once
// The implementations of the catalogue's commands, one function each. Every one reads its
// parameters from the cleaned map and yields data, no data, or a failure text.
#include "scrapper/command_context.h"
#include "scrapper/params.h"

namespace gleanary::scrapper::commands {

using Implementation = CommandOutcome (*)(const CommandContext&, const ParamMap&);

// navigation.cpp
CommandOutcome navigate(const CommandContext& ctx, const ParamMap& params);
CommandOutcome go_back(const CommandContext& ctx, const ParamMap& params);
CommandOutcome go_forward(const CommandContext& ctx, const ParamMap& params);
CommandOutcome refresh(const CommandContext& ctx, const ParamMap& params);

// interaction.cpp
CommandOutcome click(const CommandContext& ctx, const ParamMap& params);
CommandOutcome type_text(const CommandContext& ctx, const ParamMap& params);
CommandOutcome select_option(const CommandContext& ctx, const ParamMap& params);
CommandOutcome scroll(const CommandContext& ctx, const ParamMap& params);

// extraction.cpp
CommandOutcome extract_text(const CommandContext& ctx, const ParamMap& params);
// Yields the bare HTML, or an object that also names the saved files once something was written.
CommandOutcome extract_html(const CommandContext& ctx, const ParamMap& params);
// Matches without an href are left out, so the list can be shorter than the match count.
CommandOutcome extract_links(const CommandContext& ctx, const ParamMap& params);

// structured_extract.cpp
CommandOutcome structured_extract(const CommandContext& ctx, const ParamMap& params);

// waits.cpp
CommandOutcome wait_for_element(const CommandContext& ctx, const ParamMap& params);
CommandOutcome wait_for_text(const CommandContext& ctx, const ParamMap& params);
CommandOutcome wait_for_page_load(const CommandContext& ctx, const ParamMap& params);
CommandOutcome sleep(const CommandContext& ctx, const ParamMap& params);

// conditions.cpp
CommandOutcome element_exists(const CommandContext& ctx, const ParamMap& params);
// A missing element is the answer false, not an error.
CommandOutcome element_visible(const CommandContext& ctx, const ParamMap& params);
// Searches the whole body when no selector is given.
CommandOutcome text_contains(const CommandContext& ctx, const ParamMap& params);

// window_and_script.cpp
CommandOutcome set_window_size(const CommandContext& ctx, const ParamMap& params);
CommandOutcome take_screenshot(const CommandContext& ctx, const ParamMap& params);
CommandOutcome inject_javascript(const CommandContext& ctx, const ParamMap& params);

// flow.cpp
CommandOutcome end_execution(const CommandContext& ctx, const ParamMap& params);
CommandOutcome loop_continue(const CommandContext& ctx, const ParamMap& params);

// The implementation named exactly `name`, or nullptr.
Implementation find_implementation(const std::string& name);

}  // namespace gleanary::scrapper::commands
