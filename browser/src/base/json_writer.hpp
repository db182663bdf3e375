#pragma once

// JSON writing in the program's one text form:
// strings escape only '"', '\\' and the control characters below 0x20;
// floats print as the shortest round-trip digits, plain when the leading
// digit's exponent is -5..15 ("120.0", "0.00001"), otherwise "1e+16",
// "1.5e-7"; NaN and the infinities print as null.
//
//   json::Writer w;                       // indented, two spaces
//   w.begin_object();
//   w.key("version"); w.u64(3);
//   w.key("tabs");    w.begin_array(); w.end_array();
//   w.end_object();
//   std::string text = w.take();          // "{\n  \"version\": 3,\n  \"tabs\": []\n}"
//
// Records declared with json_record.hpp write themselves through the same
// Emitter interface; json_value.hpp adds an Emitter that builds
// nlohmann::json values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::json {

// Which of a record's two member names to use: the persisted snake_case one,
// or the UI's name where a member declares one (else the persisted one).
enum class Names { persisted, ui };

enum class Style {
  compact,   // no blanks, no line breaks outside strings
  indented,  // every entry on its own line, ": " after names, no trailing newline
};

// Appends the string as a JSON string literal, quotes included.
void append_escaped(std::string& out, std::string_view text);
[[nodiscard]] std::string escape(std::string_view text);

// Appends the float in the program's float form ("null" when not finite).
void append_f64(std::string& out, double value);
[[nodiscard]] std::string format_f64(double value);

// A consumer of JSON events. A member is key() followed by exactly one value
// (a scalar or a begin/end pair).
class Emitter {
 public:
  virtual ~Emitter() = default;
  virtual void begin_object() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void string(std::string_view value) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
  virtual void u64(std::uint64_t value) = 0;
  virtual void i64(std::int64_t value) = 0;
  virtual void f64(double value) = 0;
};

// Emitter that produces text.
class Writer final : public Emitter {
 public:
  explicit Writer(Style style = Style::indented, std::string_view indent_unit = "  ");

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
  // A value already in JSON text form, inserted as it is.
  void raw(std::string_view json_text);

  [[nodiscard]] const std::string& text() const { return out_; }
  [[nodiscard]] std::string take();

 private:
  void before_value();
  void newline_indent(std::size_t depth);

  struct Frame {
    bool has_entries = false;
  };
  Style style_;
  std::string indent_unit_;
  std::string out_;
  std::vector<Frame> frames_;
  bool after_key_ = false;
};

}  // namespace lumra::json
