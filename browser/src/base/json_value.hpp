#pragma once

// nlohmann::json values in the program's text form. Runtime JSON (the view
// model, messages to pages) is built as nlohmann::json, whose objects keep
// their members sorted by name, and written compactly by dump(); escaping
// and floats follow json_writer.hpp, not nlohmann's own dump().
//
//   nlohmann::json vm = {{"tabs", tabs}, {"active", 3}, {"zoom", 1.25}};
//   std::string text = json::dump(vm);        // {"active":3,"tabs":[...],"zoom":1.25}
//   vm["settings"] = json::to_value(settings, json::Names::ui);  // camelCase names
//
// This header also makes nlohmann::json usable as a record member type
// (any JSON value, read with the nesting limit).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace lumra::json {

// Writes the value; objects in the value's own member order (sorted for
// nlohmann::json, insertion order for nlohmann::ordered_json).
void write_value(Emitter& e, const nlohmann::json& value);
void write_value(Emitter& e, const nlohmann::ordered_json& value);
[[nodiscard]] std::string dump(const nlohmann::json& value, Style style = Style::compact);
[[nodiscard]] std::string dump(const nlohmann::ordered_json& value, Style style = Style::compact);
// The compact text appended to `out`, whose room is reused.
void append_compact(std::string& out, const nlohmann::json& value);

// Any JSON value (objects and arrays count against the nesting limit); a
// key given twice keeps the later value.
[[nodiscard]] bool read_value(Reader& r, nlohmann::json& out);
// A whole text as one value (blanks only after it).
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_value(std::string_view text);

// Emitter that builds a nlohmann::json value.
class ValueBuilder final : public Emitter {
 public:
  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void string(std::string_view value) override;
  void boolean(bool value) override;
  void null() override;
  void u64(std::uint64_t value) override;
  void i64(std::int64_t value) override;
  void f64(double value) override;

  [[nodiscard]] nlohmann::json take();

 private:
  void put(nlohmann::json value);
  nlohmann::json root_;
  std::vector<nlohmann::json*> stack_;
  std::string key_;
  bool has_root_ = false;
};

// Any codec-supported value (records included) as a nlohmann::json value.
template <class T>
[[nodiscard]] nlohmann::json to_value(const T& value, Names names = Names::persisted) {
  ValueBuilder b;
  write(b, value, names);
  return b.take();
}

// A nlohmann::json value read as T by T's strict reader.
template <class T>
[[nodiscard]] std::expected<T, std::string> from_value(const nlohmann::json& value) {
  return parse<T>(dump(value));
}

template <>
struct Codec<nlohmann::json> {
  static std::string_view expecting() { return "any valid JSON value"; }
  static bool read(Reader& r, nlohmann::json& out) { return read_value(r, out); }
  static void write(Emitter& e, const nlohmann::json& v, Names) { write_value(e, v); }
};

}  // namespace lumra::json
