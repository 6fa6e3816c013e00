/*
 * Builds the failure texts for JSON that does not fit the expected shape. unexpected_words
 * describes the value that was found, and its result goes into invalid_type as `found`. Strings
 * pass through debug_quoted, which decodes them as UTF-8 and escapes what would be invisible or
 * malformed. The other builders insert names and phrases as given, without escaping.
 */
#include "json/failure.h"

#include <fmt/format.h>

#include "json/writer.h"

namespace gleanary::json {
namespace {

// Code points shown escaped in debug form: controls and the invisible format characters.
bool is_printable(char32_t c) {
  // Tab, carriage return, newline and NUL have short escapes in debug_quoted and do not reach this
  // test.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  // Zero-width characters, line separators and direction controls could hide or reorder parts of a
  // message. Whatever is not listed counts as printable.
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
      (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
    return false;
  return true;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when the bytes are not valid.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  // char may be signed, so bytes are compared as unsigned; otherwise those from 0x80 up could turn
  // negative.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t len = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only code points past
  // U+10FFFF. The mask keeps the lead byte's payload: for C3 A9 it leaves 3, and the loop makes (3
  // << 6) | 0x29 = 0xE9.
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
  else return 0;
  // A sequence cut off by the end of the text is invalid; this must precede the loop, which reads
  // `len` bytes unchecked.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Refuses overlong forms such as E0 80 80, surrogates and values past U+10FFFF. Two-byte forms
  // need no test, since a lead of 0xC2 already gives at least 0x80.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return len;
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(text, i, cp);
    if (len == 0) {
      // Only the one bad byte is escaped, as in \xff, and decoding resumes at the next, so valid
      // text after it stays readable.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_printable(cp)) out.append(text.substr(i, len));
        else out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string unexpected_words(const Value& value) {
  switch (value.type()) {
    case Value::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Value::value_t::number_unsigned:
      // Kept apart from the signed case so that values above the int64 range are not shown as
      // negative.
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Value::value_t::number_float:
      return fmt::format("floating point `{}`", format_f64(value.get<double>()));
    case Value::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    // Besides null, this covers the library's binary and discarded kinds.
    default:
      return "null";
  }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

std::string unknown_variant(std::string_view text, const std::vector<std::string_view>& variants) {
  std::string list;
  if (variants.size() == 1) {
    list = fmt::format("`{}`", variants[0]);
  } else if (variants.size() == 2) {
    list = fmt::format("`{}` or `{}`", variants[0], variants[1]);
  } else if (!variants.empty()) {
    // Three or more names are listed in the given order: "unknown variant `x`, expected one of
    // `a`, `b`, `c`".
    list = "one of ";
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (i) list += ", ";
      list += fmt::format("`{}`", variants[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", text, list);
}

}  // namespace gleanary::json
