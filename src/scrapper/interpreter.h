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
#include "scrapper/command_context.h"
#include "scrapper/executor.h"
#include "scrapper/params.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {

// Runs `command` on `driver`. The executor and the driver are only borrowed for the call;
// `run_files` is the run's record of the files it wrote, kept from one command to the next.
CommandOutcome execute_command(const ScrapperExecutor& executor, webdriver::Session& driver,
                               const records::CommandExecution& command,
                               const AbandonFlag* abandoned = nullptr,
                               RunFiles* run_files = nullptr);

// A copy of `parameters` without the keys that begin with "__".
ParamMap clean_parameters(const ParamMap& parameters);

// "Required parameter '{}' is missing" for the first required parameter, in catalogue
// order, that is not a key of `cleaned`.
Status validate_required_params(const records::CommandDefinition& definition,
                                const ParamMap& cleaned);

}  // namespace gleanary::scrapper
