#include "base/json_reader.hpp"

// Stub bodies; the reader is being implemented.
namespace lumra::json {
std::string ReadError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}
Reader::Reader(std::string_view text) : text_(text) {}
bool Reader::finish() { return false; }
char Reader::peek() { return 0; }
bool Reader::read_null(std::string_view) { return false; }
bool Reader::take_null() { return false; }
bool Reader::read_string(std::string&, std::string_view) { return false; }
bool Reader::read_bool(bool&, std::string_view) { return false; }
bool Reader::read_u64(std::uint64_t&, std::string_view, std::uint64_t) { return false; }
bool Reader::read_i64(std::int64_t&, std::string_view, std::int64_t, std::int64_t) { return false; }
bool Reader::read_f64(double&, std::string_view) { return false; }
bool Reader::skip_value() { return false; }
bool Reader::begin_array(std::string_view) { return false; }
bool Reader::begin_object(std::string_view) { return false; }
Reader::Next Reader::next_element() { return Next::error; }
Reader::Next Reader::next_key(std::string&) { return Next::error; }
bool Reader::colon() { return false; }
bool Reader::end_array() { return false; }
bool Reader::end_object() { return false; }
bool Reader::fail(std::string) { return false; }
bool Reader::fail_here(std::string) { return false; }
std::string Reader::missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }
std::string Reader::duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }
std::string Reader::invalid_length(std::size_t length, std::string_view expecting) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expecting);
}
}  // namespace lumra::json
