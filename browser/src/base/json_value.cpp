/*
 * Moves nlohmann::json values to text and back. Writing is a recursive walk: write_any reports the
 * value to an Emitter as events, write_compact appends the compact text directly, and dump chooses
 * between them by style. Reading goes the other way, with read_value building a tree from a Reader
 * and parse_value adding the check for leftover text. ValueBuilder takes Emitter events and
 * rebuilds a tree from them, keeping a stack of pointers to the containers still open.
 */
#include "base/json_value.hpp"

#include <charconv>
#include <cstdint>
#include <utility>

namespace lumra::json {
namespace {

template <class N>
void append_integer(std::string& out, N n) {
  // The longest 64-bit integers, -9223372036854775808 and 18446744073709551615, take 20
  // characters, so to_chars cannot run out of room and res.ec needs no check.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

template <class J>
void write_any(Emitter& e, const J& v) {
  switch (v.type()) {
    case nlohmann::detail::value_t::object:
      e.begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        e.key(it.key());
        write_any(e, it.value());
      }
      e.end_object();
      return;
    case nlohmann::detail::value_t::array:
      e.begin_array();
      for (const auto& item : v) write_any(e, item);
      e.end_array();
      return;
    case nlohmann::detail::value_t::string: e.string(v.template get_ref<const std::string&>()); return;
    case nlohmann::detail::value_t::boolean: e.boolean(v.template get<bool>()); return;
    case nlohmann::detail::value_t::number_integer: e.i64(v.template get<std::int64_t>()); return;
    case nlohmann::detail::value_t::number_unsigned: e.u64(v.template get<std::uint64_t>()); return;
    case nlohmann::detail::value_t::number_float: e.f64(v.template get<double>()); return;
    default: e.null(); return;  // null, binary, discarded
  }
}

// The compact form written straight into the text, the same characters the
// Writer makes: the view model is dumped after every UI change, and the
// Writer's virtual calls and frame stack cost as much as the text itself.
template <class J>
void write_compact(std::string& out, const J& v) {
  switch (v.type()) {
    case nlohmann::detail::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, item] : v.template get_ref<const typename J::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_escaped(out, name);
        out.push_back(':');
        write_compact(out, item);
      }
      out.push_back('}');
      return;
    }
    case nlohmann::detail::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : v.template get_ref<const typename J::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        write_compact(out, item);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::detail::value_t::string: append_escaped(out, v.template get_ref<const std::string&>()); return;
    case nlohmann::detail::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; return;
    case nlohmann::detail::value_t::number_integer: append_integer(out, v.template get<std::int64_t>()); return;
    case nlohmann::detail::value_t::number_unsigned: append_integer(out, v.template get<std::uint64_t>()); return;
    case nlohmann::detail::value_t::number_float: append_f64(out, v.template get<double>()); return;
    default: out += "null"; return;  // null, binary, discarded
  }
}

template <class J>
std::string dump_any(const J& value, Style style) {
  // Both paths must give the same characters for the compact style, so a change to the Writer's
  // separators has to be repeated in write_compact.
  if (style == Style::compact) {
    std::string out;
    write_compact(out, value);
    return out;
  }
  Writer w(style);
  write_any(w, value);
  return w.take();
}

}  // namespace

void write_value(Emitter& e, const nlohmann::json& value) { write_any(e, value); }
void write_value(Emitter& e, const nlohmann::ordered_json& value) { write_any(e, value); }

std::string dump(const nlohmann::json& value, Style style) { return dump_any(value, style); }

std::string dump(const nlohmann::ordered_json& value, Style style) { return dump_any(value, style); }

void append_compact(std::string& out, const nlohmann::json& value) { write_compact(out, value); }

// Recursion is bounded by the reader's nesting limit.
bool read_value(Reader& r, nlohmann::json& out) {
  if (r.failed()) return false;
  const char c = r.peek();
  switch (c) {
    case '{': {
      nlohmann::json obj = nlohmann::json::object();
      // The member is read into v and stored only when complete. Since obj[key] finds an existing
      // member, {"a":1,"a":2} ends with a = 2.
      bool ok = r.read_object("any valid JSON value", [&](const std::string& key) {
        nlohmann::json v;
        if (!read_value(r, v)) return false;
        obj[key] = std::move(v);
        return true;
      });
      // out changes only after the whole object was read, so a failure leaves the caller's value
      // as it was.
      if (ok) out = std::move(obj);
      return ok;
    }
    case '[': {
      nlohmann::json arr = nlohmann::json::array();
      bool ok = r.read_array("any valid JSON value", [&] {
        nlohmann::json v;
        if (!read_value(r, v)) return false;
        arr.push_back(std::move(v));
        return true;
      });
      if (ok) out = std::move(arr);
      return ok;
    }
    case '"': {
      std::string s;
      if (!r.read_string(s)) return false;
      out = std::move(s);
      return true;
    }
    case 't':
    case 'f': {
      bool b = false;
      if (!r.read_bool(b)) return false;
      out = b;
      return true;
    }
    case 'n':
      if (!r.read_null()) return false;
      out = nullptr;
      return true;
    default:
      break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    // Integers stay integers; fractions, exponents and huge values are floats.
    Reader probe = r;
    std::uint64_t u = 0;
    // The integer attempts run on a copy, so a failed one does not move r: 7 is stored as
    // unsigned, -7 fails here and becomes signed, 1.5 fails both and becomes a double.
    if (probe.read_u64(u)) {
      r = std::move(probe);
      out = u;
      return true;
    }
    // The failed attempt may have left probe advanced or in error, so the next one starts from a
    // fresh copy.
    probe = r;
    std::int64_t i = 0;
    if (probe.read_i64(i)) {
      r = std::move(probe);
      out = i;
      return true;
    }
    double d = 0;
    if (!r.read_f64(d)) return false;
    out = d;
    return true;
  }
  // Anything else: the reader reports end of text or "expected value".
  return r.skip_value();
}

std::expected<nlohmann::json, std::string> parse_value(std::string_view text) {
  Reader r(text);
  nlohmann::json v;
  // finish() runs only after a value was read; it turns down a text such as "1 2", where
  // read_value alone would stop after the 1.
  if (!read_value(r, v) || !r.finish()) return std::unexpected(r.error_text());
  return v;
}

// Places a value where the events stand: as the root when no container is open, at the end of an
// open array, or under key_ in an open object. A further value at the top level replaces the root.
void ValueBuilder::put(nlohmann::json value) {
  if (stack_.empty()) {
    root_ = std::move(value);
    has_root_ = true;
    return;
  }
  nlohmann::json& top = *stack_.back();
  if (top.is_array()) top.push_back(std::move(value));
  else top[key_] = std::move(value);
}

void ValueBuilder::begin_object() {
  put(nlohmann::json::object());
  // put() moved the new container into its parent, so its address is looked up there; key_ still
  // holds its name. Pointers on the stack stay valid because events reach only the innermost
  // container: an outer array cannot grow, and so move its elements, while one of them is open.
  nlohmann::json* added = stack_.empty() ? &root_ : stack_.back()->is_array() ? &stack_.back()->back() : &(*stack_.back())[key_];
  stack_.push_back(added);
}

void ValueBuilder::key(std::string_view name) { key_.assign(name); }
void ValueBuilder::end_object() { stack_.pop_back(); }

void ValueBuilder::begin_array() {
  put(nlohmann::json::array());
  nlohmann::json* added = stack_.empty() ? &root_ : stack_.back()->is_array() ? &stack_.back()->back() : &(*stack_.back())[key_];
  stack_.push_back(added);
}

void ValueBuilder::end_array() { stack_.pop_back(); }
void ValueBuilder::string(std::string_view value) { put(nlohmann::json(std::string(value))); }
void ValueBuilder::boolean(bool value) { put(nlohmann::json(value)); }
void ValueBuilder::null() { put(nlohmann::json(nullptr)); }
void ValueBuilder::u64(std::uint64_t value) { put(nlohmann::json(value)); }
void ValueBuilder::i64(std::int64_t value) { put(nlohmann::json(value)); }
void ValueBuilder::f64(double value) { put(nlohmann::json(value)); }

nlohmann::json ValueBuilder::take() {
  // The stack points into root_, so it is emptied before the value is handed over. Moving from a
  // nlohmann::json leaves null, so the builder can be used again and a second take() gives null.
  stack_.clear();
  has_root_ = false;
  return std::move(root_);
}

}  // namespace lumra::json
