#include "invoke/output.h"

#include <cstdio>

#include "json/value.h"
#include "json/writer.h"

namespace gleanary::invoke {

void Output::reply(std::string_view command, const Result<std::string>& answer) {
  std::string text = answer.ok() ? "OK " : "ERR ";
  text += command;
  text += ' ';
  text += answer.ok() ? answer.value() : json::write(json::Value(answer.error()));
  line(std::move(text));
}

void Output::event(std::string_view name, std::string_view payload) {
  std::string text = "EVENT ";
  text += name;
  text += ' ';
  text += payload;
  line(std::move(text));
}

void Output::line(std::string text) {
  text += '\n';
  std::lock_guard lock(mutex_);
  // stdio locks the stream for one call, so a trace printed by another thread through
  // stdout lands before or after this line, never inside it.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace gleanary::invoke
