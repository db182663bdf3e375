#pragma once

// The strict JSON reader of persisted records: a pull parser over one text
// that tracks where it stands and reports the first fault as
// "{message} at line {line} column {column}"
// ("EOF while parsing a value at line 1 column 0",
// "duplicate field `version` at line 1 column 22", ...).
//
// Errors are sticky: every read returns false once the reader has failed,
// and error_text() gives the complete text.
//
// Most code does not call this directly but reads declared records
// (json_record.hpp):
//
//   json::Reader r(text);
//   std::vector<Bookmark> list;
//   if (!json::read(r, list) || !r.finish()) return log_error(r.error_text());
//
// Hand-written readers use the scalar reads and read_array / read_object:
//
//   std::map<std::string, std::string> colors;
//   bool ok = r.read_object("a map", [&](const std::string& key) {
//     return r.read_string(colors[key]);
//   });
//
// Positions: line counted from 1, column in bytes from the line's start.
// A fault at an unexpected byte names that byte (counted from 1); a fault in
// a value already read (a wrong type, a duplicate key) names the last byte
// consumed; at the end of the text the column is the line's length, so an
// empty text fails at line 1 column 0.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::json {

// Objects and arrays that are read (not skipped) may nest this deep.
inline constexpr int kNestingLimit = 128;

struct ReadError {
  std::string message;
  std::size_t line = 0;  // 0: not placed yet (a message raised by a visitor)
  std::size_t column = 0;
  // "{message} at line {line} column {column}" (just the message when unplaced)
  [[nodiscard]] std::string text() const;
};

class Reader {
 public:
  explicit Reader(std::string_view text);

  [[nodiscard]] bool ok() const { return !failed_; }
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] const ReadError& error() const { return error_; }
  [[nodiscard]] std::string error_text() const { return error_.text(); }

  // The end of the whole text: only blanks (space, tab, CR, LF) may follow,
  // anything else is "trailing characters". Also fails when already failed.
  [[nodiscard]] bool finish();

  // Skips blanks and returns the next byte without consuming it; '\0' at the
  // end of the text (a NUL byte in the text is no valid JSON anyway).
  [[nodiscard]] char peek();

  // ---- Scalars. Each skips leading blanks and reads one value; `expecting`
  // names the expectation in "invalid type: {}, expected {}".
  [[nodiscard]] bool read_null(std::string_view expecting = "unit");
  // If the next value starts with 'n', consumes it as null and returns true
  // (check ok() afterwards: "nul" is an error); otherwise consumes nothing.
  [[nodiscard]] bool take_null();
  [[nodiscard]] bool read_string(std::string& out, std::string_view expecting = "a string");
  [[nodiscard]] bool read_bool(bool& out, std::string_view expecting = "a boolean");
  // An integer in [min, max]: a negative or too large integer is
  // "invalid value: integer `{}`, expected {}"; a fraction, an exponent, an
  // integer beyond 64 bits or a non-number is "invalid type: ...".
  [[nodiscard]] bool read_u64(std::uint64_t& out, std::string_view expecting = "u64",
                              std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
  [[nodiscard]] bool read_i64(std::int64_t& out, std::string_view expecting = "i64",
                              std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                              std::int64_t max = std::numeric_limits<std::int64_t>::max());
  // Any JSON number, integers included (120 reads as 120.0).
  [[nodiscard]] bool read_f64(double& out, std::string_view expecting = "f64");
  // Any well-formed value, dropped. Iterative: any depth, no nesting limit.
  [[nodiscard]] bool skip_value();

  // ---- Containers, convenience form.
  // Array: element() is called once per element and must read exactly one
  // value. A comma before "]" is "trailing comma".
  template <class F>
  [[nodiscard]] bool read_array(std::string_view expecting, F&& element);
  // Object: member(key) is called with the decoded key, the reader standing
  // at the value, and must read (or skip_value) exactly one value.
  template <class F>
  [[nodiscard]] bool read_object(std::string_view expecting, F&& member);

  // ---- Containers, cursor form (what the two above and the record reader
  // are built on). A typical array:
  //   if (!r.begin_array(exp)) return false;
  //   for (;;) { auto n = r.next_element(); if (n != Next::item) break; ...read... }
  //   return r.end_array();
  // end_array/end_object must be called even after a failure inside: they
  // place an unplaced error (fail()) just after the container's end.
  enum class Next { item, end, error };
  // Skips blanks; '[' (or '{') enters the container and takes one nesting
  // level; anything else is "invalid type: {found}, expected {expecting}".
  [[nodiscard]] bool begin_array(std::string_view expecting);
  [[nodiscard]] bool begin_object(std::string_view expecting);
  // Before each element: Next::item when one follows, Next::end at "]".
  [[nodiscard]] Next next_element();
  // Before each member: reads the key (decoded) into `key` but not the colon.
  [[nodiscard]] Next next_key(std::string& key);
  // The ':' after a key.
  [[nodiscard]] bool colon();
  [[nodiscard]] bool end_array();
  [[nodiscard]] bool end_object();

  // ---- Errors raised by readers built on this one.
  // An unplaced error: the container that is being read places it when it
  // ends (end_array / end_object). Returns false.
  bool fail(std::string message);
  // A placed error at the current position. Returns false.
  bool fail_here(std::string message);
  // The standard message texts.
  static std::string missing_field(std::string_view name);    // "missing field `{}`"
  static std::string duplicate_field(std::string_view name);  // "duplicate field `{}`"
  static std::string invalid_length(std::size_t length, std::string_view expecting);

  // Byte offset of the next unread byte (for diagnostics and tests).
  [[nodiscard]] std::size_t offset() const { return pos_; }

 private:
  bool error_at(std::size_t index, std::string message);
  bool error_now(std::string message);   // position of the last byte consumed
  bool error_peek(std::string message);  // position of the next byte
  void place_error();
  void skip_blanks();
  bool parse_ident(std::string_view rest);
  bool parse_string_body(std::string& out, bool validate_utf8);
  bool parse_escape(std::string& out, bool validate);
  bool hex4(std::uint16_t& out);
  bool invalid_type_here(std::string_view expecting);
  struct Number;
  bool parse_number(Number& out);
  bool ignore_number();
  bool ignore_string();

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  ReadError error_;
  std::string scratch_;
  std::vector<bool> first_;  // per open container: no entry read yet
};

template <class F>
bool Reader::read_array(std::string_view expecting, F&& element) {
  if (!begin_array(expecting)) return false;
  for (;;) {
    Next n = next_element();
    if (n != Next::item) break;
    if (!element()) break;
  }
  return end_array();
}

template <class F>
bool Reader::read_object(std::string_view expecting, F&& member) {
  if (!begin_object(expecting)) return false;
  std::string key;
  for (;;) {
    Next n = next_key(key);
    if (n != Next::item) break;
    if (!colon()) break;
    if (!member(static_cast<const std::string&>(key))) break;
  }
  return end_object();
}

}  // namespace lumra::json
