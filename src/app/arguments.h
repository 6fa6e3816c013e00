#pragma once
// Taking page arguments out of one request's argument object, key by key. Every failure comes
// back already worded for the page: "invalid args `{key}` for command `{name}`: {failure}".
// An argument that was nested too deep to read (argument_text.h) fails when it is taken.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/decoders.h"
#include "json/value.h"

namespace gleanary::app {

class CommandArgs {
 public:
  // `body` is the page's argument object, or nullopt for a raw byte body. Both must outlive
  // this object.
  CommandArgs(std::string_view command, const std::optional<json::Value>& body)
      : command_(command), body_(body) {}

  // A required argument of kind T (text, bool, i64, JSON value, record, list of records),
  // read by the same decoder records use for their fields.
  template <typename T>
  Result<T> take(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    if (*found == nullptr) return missing(key);
    return decode<T>(key, **found);
  }

  // A taken argument refused by a check of the command's own, worded like a decoding failure.
  Error invalid(std::string_view key, const std::string& failure) const;

  // An optional argument: absent and null both give none.
  template <typename T>
  Result<std::optional<T>> take_optional(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    if (*found == nullptr) return std::optional<T>{};
    return decode<std::optional<T>>(key, **found);
  }

 private:
  // The value under `key`, nullptr when absent, or the failure for a byte body.
  Result<const json::Value*> lookup(std::string_view key) const;
  Error missing(std::string_view key) const;

  template <typename T>
  Result<T> decode(std::string_view key, const json::Value& value) const {
    auto decoded = json::Decode<T>::read(value);
    if (!decoded) return invalid(key, decoded.error());
    return decoded;
  }

  std::string_view command_;
  const std::optional<json::Value>& body_;
};

}  // namespace gleanary::app
