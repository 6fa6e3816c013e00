#include "scrapper/commands/commands.h"
#include "scrapper/commands/outcome.h"
#include "scrapper/url_check.h"

namespace gleanary::scrapper::commands {

CommandOutcome navigate(const CommandContext& ctx, const ParamMap& params) {
  auto url = get_string_param(params, "url");
  if (!url) return failure(std::move(url));
  // Nothing is sent for a text that is not an address, even with "https://" in front.
  auto address = navigation_address(*url);
  if (!address) return failure(std::move(address));
  return no_data_or(ctx.driver.navigate_to(*address));
}

CommandOutcome go_back(const CommandContext& ctx, const ParamMap&) {
  return no_data_or(ctx.driver.back());
}

CommandOutcome go_forward(const CommandContext& ctx, const ParamMap&) {
  return no_data_or(ctx.driver.forward());
}

CommandOutcome refresh(const CommandContext& ctx, const ParamMap&) {
  return no_data_or(ctx.driver.refresh());
}

}  // namespace gleanary::scrapper::commands
