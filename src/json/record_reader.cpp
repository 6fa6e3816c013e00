/*
 * Matches a JSON array or object against a list of fields and hands each matching value to that
 * field's decoder, stopping at the first failure. read_record works on a parsed Value, while
 * read_record_text drives a TextParser over the text. The text route carries failures as Pending,
 * because some messages get their position only after the closing bracket was tried. Decoders
 * write straight into the caller's destinations, so a failure can leave some of them already
 * changed.
 */
#include "json/record_reader.h"

#include <fmt/format.h>

#include <span>
#include <vector>

#include "json/failure.h"
#include "json/text_parser.h"

namespace gleanary::json {
namespace {

using Fields = std::span<const Field>;

Fields as_span(std::initializer_list<Field> fields) { return {fields.begin(), fields.size()}; }

std::string expecting(std::string_view record) { return fmt::format("struct {}", record); }

std::string array_form(std::string_view record, std::size_t fields) {
  return fmt::format("struct {} with {} element{}", record, fields, fields == 1 ? "" : "s");
}

// On a miss index ends as fields.size(), outside the seen vector, so callers test the pointer
// before they use it.
const Field* find_field(Fields fields, std::string_view key, std::size_t& index) {
  index = 0;
  for (const auto& f : fields) {
    if (f.name == key) return &f;
    ++index;
  }
  return nullptr;
}

Status first_missing(Fields fields, const std::vector<bool>& seen) {
  std::size_t i = 0;
  for (const auto& f : fields) {
    // The i++ comes first so that i stays in step with f whether or not the field is optional.
    if (!seen[i++] && !f.optional) return make_error(missing_field(f.name));
  }
  return {};
}

// --- from a parsed value ---

Status read_object(const Value& object, Fields fields) {
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, member] : object.items()) {
    std::size_t index = 0;
    const Field* f = find_field(fields, key, index);
    if (!f) continue;
    // Objects built by parse_object have already merged repeated keys, so {"a":1,"a":2} arrives
    // here as one member with 2; the text route refuses it instead.
    if (seen[index]) return make_error(duplicate_field(key));
    seen[index] = true;
    if (auto st = f->read(member); !st) return st;
  }
  return first_missing(fields, seen);
}

// Elements go to fields by position, so an optional field needs an element too. With two fields,
// [1] fails as invalid length 1; surplus elements are checked last, so a decoding failure is
// reported ahead of them.
Status read_array(const Value& array, std::string_view record, Fields fields) {
  std::size_t i = 0;
  for (const auto& f : fields) {
    if (i >= array.size()) return make_error(invalid_length(i, array_form(record, fields.size())));
    if (auto st = f.read(array[i]); !st) return st;
    ++i;
  }
  if (array.size() > fields.size()) return make_error(invalid_length(array.size(), "fewer elements in array"));
  return {};
}

Status read_value(const Value& value, std::string_view record, Fields fields) {
  if (value.is_object()) return read_object(value, fields);
  if (value.is_array()) return read_array(value, record, fields);
  return make_error(invalid_type(unexpected_words(value), expecting(record)));
}

// --- from text ---

// A failure that gets its position only once the record's closing bracket has been read.
struct Pending {
  std::string message;
  bool positioned;
};
using TextStatus = std::optional<Pending>;

TextStatus positioned(Status st) {
  if (st) return std::nullopt;
  return Pending{st.error(), true};
}

TextStatus unpositioned(std::string message) { return Pending{std::move(message), false}; }

// A field's value: a scalar field refuses an array or object before reading it; any other
// value is read whole and decoded, a failure placed after it.
TextStatus read_field_text(TextParser& p, const Field& f) {
  auto c = p.skip_whitespace();
  if (f.scalar && (c == '[' || c == '{')) {
    // An empty container is enough to make the decoder name the mismatch; it must refuse both
    // kinds, as its error is taken unchecked. The bracket is still unread, so in {"a":[1]} the
    // failure is at column 5, the colon.
    Status st = f.read(c == '[' ? Value::array() : Value::object());
    return Pending{p.at_read(st.error()), true};
  }
  auto value = p.parse_value();
  if (!value) return Pending{value.error(), true};
  Status st = f.read(*value);
  if (!st) return Pending{p.at_read(st.error()), true};
  return std::nullopt;
}

TextStatus read_object_text(TextParser& p, Fields fields) {
  std::vector<bool> seen(fields.size(), false);
  for (bool first = true;; first = false) {
    auto c = p.next_element('}', first);
    if (!c) return Pending{c.error(), true};
    if (!*c) break;
    auto key = p.parse_key(**c);
    if (!key) return Pending{key.error(), true};
    std::size_t index = 0;
    const Field* f = find_field(fields, *key, index);
    // Checked before the colon is read: for {"a":1,"a":2} end_map then stops at the second colon
    // without eating it, and the failure lands at column 10, the end of the repeated key.
    if (f && seen[index]) return unpositioned(duplicate_field(*key));
    if (auto st = positioned(p.parse_colon())) return st;
    if (!f) {
      if (auto st = positioned(p.ignore_value())) return st;
      continue;
    }
    seen[index] = true;
    if (auto st = read_field_text(p, *f)) return st;
  }
  if (auto st = first_missing(fields, seen); !st) return unpositioned(st.error());
  return std::nullopt;
}

TextStatus read_array_text(TextParser& p, std::string_view record, Fields fields) {
  std::size_t i = 0;
  for (const auto& f : fields) {
    auto c = p.next_element(']', i == 0);
    if (!c) return Pending{c.error(), true};
    // The closing bracket is next but unread; [] with one field is reported at column 2, once
    // end_seq has eaten it.
    if (!*c) return unpositioned(invalid_length(i, array_form(record, fields.size())));
    if (auto st = read_field_text(p, f)) return st;
    ++i;
  }
  // Elements after the last field are left to end_seq: the closing bracket must follow.
  return std::nullopt;
}

}  // namespace

Status read_record(const Value& value, std::string_view record, std::initializer_list<Field> fields) {
  return read_value(value, record, as_span(fields));
}

Status read_record(const Value& value, std::string_view record, const std::vector<Field>& fields) {
  return read_value(value, record, fields);
}

Status read_record_text(std::string_view text, std::string_view record, std::initializer_list<Field> fields) {
  TextParser p(text);
  auto c = p.skip_whitespace();
  if (!c) return make_error(p.at_peek("EOF while parsing a value"));
  if (*c != '[' && *c != '{') {
    auto value = p.parse_value();
    if (!value) return std::move(value).take_error();
    return make_error(p.at_read(invalid_type(unexpected_words(*value), expecting(record))));
  }
  // The record's own bracket uses one of the kMaxNesting levels, leaving 126 for a field's value.
  // It is eaten only after the check, so that at_peek points at it.
  if (!p.enter()) return make_error(p.at_peek("recursion limit exceeded"));
  p.eat();
  TextStatus body = *c == '[' ? read_array_text(p, record, as_span(fields)) : read_object_text(p, as_span(fields));
  p.leave();
  // The closing bracket is read even after a failure: a failure without its own position
  // is placed after it.
  Status closing = *c == '[' ? p.end_seq() : p.end_map();
  // The body's failure wins over one from the closing bracket, which may merely follow from it.
  if (body) return make_error(body->positioned ? body->message : p.at_read(body->message));
  if (!closing) return closing;
  return p.end();
}

}  // namespace gleanary::json
