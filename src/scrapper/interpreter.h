#pragma once
// Performing one compiled command of a run on the run's browser session: catalogue lookup,
// removal of the graph annotations, the required-parameter check and the dispatch to the
// command's implementation.
#include <atomic>
#include <optional>
#include <string>

#include "common/result.h"
#include "json/value.h"
#include "records/catalogue.h"
#include "records/run_request.h"
#include "scrapper/executor.h"
#include "scrapper/params.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {

// nullopt = the command succeeded with no data
using CommandOutcome = Result<std::optional<json::Value>>;

// Set by the walk when it gives up on a running command: pauses end at once and the call
// returns an error nobody reads. Requests in flight are cut short by the session's own abort.
using AbandonFlag = std::atomic<bool>;

// Runs `command` on `driver`. The executor and the driver are only borrowed for the call.
CommandOutcome execute_command(const ScrapperExecutor& executor, webdriver::Session& driver,
                               const records::CommandExecution& command,
                               const AbandonFlag* abandoned = nullptr);

// A copy of `parameters` without the keys that begin with "__".
ParamMap clean_parameters(const ParamMap& parameters);

// "Required parameter '{}' is missing" for the first required parameter, in catalogue
// order, that is not a key of `cleaned`.
Status validate_required_params(const records::CommandDefinition& definition,
                                const ParamMap& cleaned);

}  // namespace gleanary::scrapper
