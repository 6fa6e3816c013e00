// Every record decoder from a JSON value, and the single-value decoders under them, on any
// value the text reader accepts. Decoders must fail with a message or give a record; the
// records that write themselves back must give a value that decodes again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/decoders.h"
#include "json/text_parser.h"
#include "records/canvas.h"
#include "records/export.h"
#include "records/projects.h"
#include "records/run_request.h"
#include "records/runs.h"

using namespace gleanary;
using namespace gleanary::records;

namespace {

template <typename T>
void decode(const json::Value& value) {
  auto record = T::deserialize(value);
  if (!record && record.error().empty()) std::abort();
}

// Decoding what the record writes of itself must succeed.
template <typename T>
void decode_round_trip(const json::Value& value) {
  auto record = T::deserialize(value);
  if (!record) {
    if (record.error().empty()) std::abort();
    return;
  }
  auto again = T::deserialize(record->to_json());
  if (!again || again->to_json() != record->to_json()) std::abort();
}

template <typename R>
void single(const R& result) {
  if (!result && result.error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = json::parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const json::Value& v = *parsed;

  decode_round_trip<ProjectBlock>(v);
  decode_round_trip<ProjectConnection>(v);
  decode_round_trip<OutputFile>(v);
  decode_round_trip<RunMetadata>(v);
  decode<CreateProjectRequest>(v);
  decode<UpdateProjectRequest>(v);
  decode<MoveProjectRequest>(v);
  decode<CreateWorkspaceRequest>(v);
  decode<UpdateWorkspaceRequest>(v);
  decode<ProjectExportData>(v);
  decode<BlockExportData>(v);
  decode<ConnectionExportData>(v);
  decode<ProjectExport>(v);
  decode<ImportProjectRequest>(v);
  decode<ProxyConfig>(v);
  decode<BrowserConfig>(v);
  decode<CommandExecution>(v);
  decode<ScrapperRequest>(v);
  decode<CreateRunRecordRequest>(v);

  single(json::read_text(v));
  single(json::read_path(v));
  single(json::read_bool(v));
  single(json::read_f64(v));
  single(json::read_i64(v));
  single(json::read_u16(v));
  single(json::read_u32(v));
  single(json::read_u64(v));
  single(read_project_status(v));
  single(read_proxy_type(v));
  single(json::read_list(v, json::read_i64));
  single(json::read_map(v, json::read_text));
  single(json::read_pair(v, json::read_u32, json::read_u32));
  single(json::read_optional(v, json::read_text));
  return 0;
}
