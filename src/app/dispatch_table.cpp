/*
 * Ties each command name to a mode and to a lambda that takes the page arguments and calls the
 * handler. dispatch_command finds the row with find_command; it then calls the row's third member,
 * inside the call or from a runtime task, or for a run calls the fourth member at once and hands
 * the returned job to the runtime. The row lambdas capture nothing, so the shared services reach
 * them through the AppState passed in. What a row returns is the final answer: JSON text, or an
 * error text.
 */
#include "app/dispatch_table.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/answers.h"
#include "app/handlers_chrome.h"
#include "app/handlers_scrapper.h"
#include "app/shell_commands.h"
#include "db/db_commands.h"
#include "json/writer.h"
#include "records/export.h"
#include "records/run_request.h"
#include "scrapper/executor.h"
#include "scrapper/run_session.h"

namespace gleanary::app {
namespace {

// find_command turns away names outside these two lengths before it searches, so a row whose name
// is shorter than 5 or longer than 34 bytes is never found until the matching bound is moved. Both
// bounds are inclusive.
constexpr std::size_t kShortestName = 5;  // greet
// get_chromedriver_installation_path is 34 bytes long too, so removing just one of the two names
// leaves this bound as it is.
constexpr std::size_t kLongestName = 34;  // get_chromedriver_installation_info

// Each row decodes its page arguments one after the other in the order below; the first
// failure is the answer and the handler does not run.
#define TAKE(var, expr) \
  auto var = (expr);    \
  if (!var) return std::move(var).take_error()

// Members in order: name, mode, the function for sync and async rows, the function that admits a
// run. dispatch_command reads the fourth only for kRun, so the other rows leave it out. Names must
// differ, since the first matching row answers; otherwise the order of rows has no effect on
// lookup.
const CommandEntry kCommands[] = {
    // Answered inside the dispatch.
    {"greet", CommandMode::kSync,
     [](const AppState&, const CommandArgs& a) -> Result<std::string> {
       // After TAKE, `name` is still a Result, now known to hold a value, hence the * where it is
       // used. The macro expands to a declaration and an if that returns, so it belongs directly
       // in a braced body. The lambda spells out its return type because the error and the answer
       // are returned as different types.
       TAKE(name, a.take<std::string>("name"));
       return text_answer(greet(*name));
     }},
    {"get_available_commands", CommandMode::kSync,
     [](const AppState& s, const CommandArgs&) -> Result<std::string> {
       // The handler's value goes straight to the writer, as there is no failed result to pass on.
       return json::write(scrapper::get_available_commands(*s.executor));
     }},
    {"cancel_scrapper_execution", CommandMode::kSync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(session_id, a.take<std::string>("sessionId"));
       // A cancel runs inside the dispatching call, so it needs no free worker and cannot be held
       // up behind queued runs.
       return null_answer(scrapper::cancel_session(*s.executor, *session_id));
     }},
    {"stop_chromedriver", CommandMode::kSync,
     [](const AppState&, const CommandArgs&) { return stop_chromedriver(); }},

    // Shell and ChromeDriver process.
    {"open_templates_url", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) -> Result<std::string> {
       // No page argument is read here; TAKE passes on the handler's own failure before the
       // message is quoted as a JSON string.
       TAKE(message, open_templates_url());
       return text_answer(*message);
     }},
    {"start_chromedriver_service", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return start_chromedriver_service(); }},
    {"stop_chromedriver_service", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return stop_chromedriver_service(); }},
    {"get_chromedriver_service_url", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return get_chromedriver_service_url(); }},
    {"get_chromedriver_status", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return get_chromedriver_status(); }},
    {"ensure_chromedriver_running", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return ensure_chromedriver_running(); }},

    // Chrome set-up and diagnostics.
    {"detect_chrome_installation", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) {
       // Relies on AppState being filled before the first request, as do the rows that use `db` or
       // `executor`. The task holds its own copy of AppState, which keeps the handle alive until
       // the handler is done.
       return detect_chrome_installation(*s.app_handle);
     }},
    {"check_chromedriver_needs_update", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) {
       return check_chromedriver_needs_update(*s.app_handle);
     }},
    {"get_chromedriver_installation_info", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) {
       return get_chromedriver_installation_info(*s.app_handle);
     }},
    {"get_chromedriver_installation_path", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) {
       return get_chromedriver_installation_path(*s.app_handle);
     }},
    {"download_chromedriver_for_chrome", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) {
       return download_chromedriver_for_chrome(*s.app_handle);
     }},
    {"get_chrome_info", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return get_chrome_info(); }},
    {"debug_app_data_paths", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) { return debug_app_data_paths(*s.app_handle); }},

    // Runs and the browser profile.
    {"execute_scrapper_commands", CommandMode::kRun, nullptr,
     [](const AppState& s, const CommandArgs& a) -> Result<CommandJob> {
       // A request that does not decode is answered before admit_run is reached, so it leaves no
       // admitted run behind.
       TAKE(request, a.take<records::ScrapperRequest>("request"));
       // Held through a shared pointer so that copies of the job refer to one admitted run instead
       // of each needing their own.
       auto run = std::make_shared<scrapper::AdmittedRun>(
           scrapper::admit_run(*s.executor, std::move(*request)));
       // `s` is a reference parameter but is captured by value, so the job owns its shared
       // pointers and may start after the dispatch has returned. The run is moved out when the job
       // is called, so a job is good for one call.
       return CommandJob([s, run] {
         return execute_scrapper_commands(*s.app_handle, *s.executor, std::move(*run));
       });
     }},
    {"close_scrapper_session", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(session_id, a.take<std::string>("sessionId"));
       return close_scrapper_session(*s.executor, *session_id);
     }},
    {"open_browser_session", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return open_browser_session(); }},
    {"clear_browser_session", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return clear_browser_session(); }},
    {"get_browser_session_info", CommandMode::kAsync,
     [](const AppState&, const CommandArgs&) { return get_browser_session_info(); }},

    // Workspaces.
    {"create_workspace", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(request, a.take<records::CreateWorkspaceRequest>("request"));
       // The handler's text is returned as it stands and must already be JSON; text_answer would
       // quote it a second time.
       return db::commands::create_workspace(*s.db, *request);
     }},
    {"get_all_workspaces", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) { return db::commands::get_all_workspaces(*s.db); }},
    {"get_workspace", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(id, a.take<std::string>("id"));
       return db::commands::get_workspace(*s.db, *id);
     }},
    {"update_workspace", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       // Taken before `request`, so when both are missing the page is told only about `id`.
       TAKE(id, a.take<std::string>("id"));
       TAKE(request, a.take<records::UpdateWorkspaceRequest>("request"));
       return db::commands::update_workspace(*s.db, *id, *request);
     }},
    {"delete_workspace", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(id, a.take<std::string>("id"));
       // Required and without a default: a page that leaves `deleteProjects` out gets an error,
       // and no workspace is deleted on a guess.
       TAKE(delete_projects, a.take<bool>("deleteProjects"));
       return db::commands::delete_workspace(*s.db, *id, *delete_projects);
     }},

    // Projects.
    {"create_project", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(request, a.take<records::CreateProjectRequest>("request"));
       return db::commands::create_project(*s.db, *request);
     }},
    {"get_all_projects", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) { return db::commands::get_all_projects(*s.db); }},
    {"get_project", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(id, a.take<std::string>("id"));
       return db::commands::get_project(*s.db, *id);
     }},
    {"update_project", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(id, a.take<std::string>("id"));
       TAKE(request, a.take<records::UpdateProjectRequest>("request"));
       return db::commands::update_project(*s.db, *id, *request);
     }},
    {"delete_project", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(id, a.take<std::string>("id"));
       return db::commands::delete_project(*s.db, *id);
     }},
    {"move_project", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(id, a.take<std::string>("id"));
       TAKE(request, a.take<records::MoveProjectRequest>("request"));
       return db::commands::move_project(*s.db, *id, *request);
     }},
    {"get_projects_by_workspace", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       // Keys are matched exactly as written, so an argument sent as `workspace_id` counts as
       // missing.
       TAKE(workspace_id, a.take<std::string>("workspaceId"));
       return db::commands::get_projects_by_workspace(*s.db, *workspace_id);
     }},
    {"get_standalone_projects", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs&) {
       return db::commands::get_standalone_projects(*s.db);
     }},
    {"get_project_with_details", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(id, a.take<std::string>("id"));
       return db::commands::get_project_with_details(*s.db, *id);
     }},
    {"save_project_canvas", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(project_id, a.take<std::string>("projectId"));
       TAKE(blocks, a.take<std::vector<records::ProjectBlock>>("blocks"));
       // A configuration nested past what an import carries is refused, unless the block
       // already holds it: an earlier build stored such, and the rest of that canvas must
       // still save.
       db::commands::StoredConfigsOnly stored_only;
       // Nothing is refused in this loop. If the first and third of three blocks nest too deep,
       // stored_only ends up with two pointers and the third block's failure, and the save
       // receives both. If every block fits, the list stays empty.
       for (const auto& block : *blocks) {
         if (auto fits = records::check_config_nesting(block.config); !fits) {
           // Points into the vector held by `blocks`, which must therefore not be resized or moved
           // from before the save returns.
           stored_only.blocks.push_back(&block);
           // Worded by `invalid` so that it reads like a decoding failure of `blocks`; each
           // further block that is too deep overwrites it.
           stored_only.refusal = a.invalid("blocks", fits.error());
         }
       }
       // A failure here is answered at once and so comes ahead of the nesting refusal, which only
       // travels along with the save.
       TAKE(connections, a.take<std::vector<records::ProjectConnection>>("connections"));
       return db::commands::save_project_canvas(*s.db, *project_id, *blocks, *connections,
                                                stored_only);
     }},
    {"export_project", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(project_id, a.take<std::string>("projectId"));
       return db::commands::export_project(*s.db, *project_id);
     }},
    {"import_project", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(request, a.take<records::ImportProjectRequest>("request"));
       return db::commands::import_project(*s.db, *request);
     }},

    // Run records.
    {"create_run_record", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(request, a.take<records::CreateRunRecordRequest>("request"));
       return db::commands::create_run_record(*s.db, *request);
     }},
    {"update_run_record", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       // With an empty argument object only `runId` is reported, as the takes below it are never
       // reached.
       TAKE(run_id, a.take<std::string>("runId"));
       TAKE(status, a.take<std::string>("status"));
       TAKE(duration, a.take<std::int64_t>("duration"));
       TAKE(records_extracted, a.take<std::int64_t>("recordsExtracted"));
       // The one argument here that may be absent or null; both reach the handler as an empty
       // optional, while leaving out any other key fails the command.
       TAKE(error_message, a.take_optional<std::string>("errorMessage"));
       TAKE(output_files, a.take<std::vector<records::OutputFile>>("outputFiles"));
       TAKE(metadata, a.take<records::RunMetadata>("metadata"));
       return db::commands::update_run_record(*s.db, *run_id, *status, *duration,
                                              *records_extracted, *error_message, *output_files,
                                              *metadata);
     }},
    {"get_project_run_history", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(project_id, a.take<std::string>("projectId"));
       return db::commands::get_project_run_history(*s.db, *project_id);
     }},
    {"store_run_scraped_data", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(run_id, a.take<std::string>("runId"));
       // An absent `data` fails as missing, but an explicit null is a found value and goes on to
       // the decoder.
       TAKE(data, a.take<json::Value>("data"));
       return db::commands::store_run_scraped_data(*s.db, *run_id, *data);
     }},
    {"get_run_scraped_data", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(run_id, a.take<std::string>("runId"));
       return db::commands::get_run_scraped_data(*s.db, *run_id);
     }},
    {"create_test_run_records", CommandMode::kAsync,
     [](const AppState& s, const CommandArgs& a) -> Result<std::string> {
       TAKE(project_id, a.take<std::string>("projectId"));
       return db::commands::create_test_run_records(*s.db, *project_id);
     }},
};

#undef TAKE

}  // namespace

// A view of the array itself, not a copy; its length follows from the array, so new rows are
// included without further change.
std::span<const CommandEntry> command_table() { return kCommands; }

// The row has static storage, so dispatch_command can keep the pointer in a task that runs after
// the call has returned. Null means an unknown name, for which dispatch_command returns false
// without replying.
const CommandEntry* find_command(std::string_view name) {
  // Spares the search for names that cannot match: an empty one or one of 35 bytes stops here,
  // while `hello`, with 5, goes on and is turned away by the comparison.
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  // The comparison is exact, case included, so `Greet` passes the length test and still matches no
  // row.
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                         [name](const CommandEntry& entry) { return entry.name == name; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

}  // namespace gleanary::app
