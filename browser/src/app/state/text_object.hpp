#pragma once

// Writes a JSON object straight into text, with the same add() as
// ObjectBuilder, so one member list serves both: the long lists of the view
// model reach the UI page as text without becoming nlohmann values first.
// Members must come in name order (as nlohmann::json keeps them), named by
// plain identifiers; debug builds check both.

#include <cassert>
#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_value.hpp"
#include "base/json_writer.hpp"

namespace lumra::app::state {

class TextObject {
 public:
  explicit TextObject(std::string& out) : out_(out) { out_.push_back('{'); }
  TextObject(const TextObject&) = delete;
  TextObject& operator=(const TextObject&) = delete;
  ~TextObject() { out_.push_back('}'); }

  template <class V>
  TextObject& add(std::string_view key, const V& v) {
    assert(last_.empty() || last_ < key);
    last_ = key;
    // Member names are plain identifiers of this program: nothing in them
    // needs escaping.
    assert(json::escape(key).size() == key.size() + 2);
    out_.append(first_ ? "\"" : ",\"").append(key).append("\":");
    first_ = false;
    write(v);
    return *this;
  }

 private:
  void write(bool b) { out_ += b ? "true" : "false"; }
  void write(const std::string& s) { json::append_escaped(out_, s); }
  template <std::integral N>
    requires(!std::same_as<N, bool>)
  void write(N n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, res.ptr);
  }
  void write(const nlohmann::json& v) { json::append_compact(out_, v); }

  std::string& out_;
  bool first_ = true;
  std::string_view last_{};
};

}  // namespace lumra::app::state
