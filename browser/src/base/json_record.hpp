#pragma once

// Persisted records declared once: the declaration gives each member's JSON name,
// its place in the declaration order, whether it is required, and an
// optional second (UI) name; from it come the writer (every member, in
// order), the object-form reader (unknown members skipped, duplicates
// refused, missing members defaulted or "missing field"), and the
// array-form reader (members in declaration order).
//
// Declaring a record (header: the declaration; .cpp: the definition):
//
//   // storage/records.hpp
//   struct HistoryEntry { std::string url; std::string title; std::uint64_t ts = 0; };
//   const json::Record<HistoryEntry>& json_record(json::Tag<HistoryEntry>);
//
//   // storage/records.cpp
//   const json::Record<HistoryEntry>& json_record(json::Tag<HistoryEntry>) {
//     static const json::Record<HistoryEntry> record{"HistoryEntry", {
//         json::field("url", &HistoryEntry::url, {.required = true}),
//         json::field("title", &HistoryEntry::title, {.required = true}),
//         json::field("ts", &HistoryEntry::ts, {.required = true}),
//     }};
//     return record;
//   }
//
//   // a record whose defaults come from a function, a member under a
//   // second (UI) name, and a member with its own codec:
//   static const json::Record<Settings> record{"Settings", &default_settings, {
//       json::field("search_engine", &Settings::search_engine, {.ui_name = "searchEngine"}),
//       json::field<json::UsizeCodec>("session_active", &Store::session_active),
//       ...
//   }};
//
// json_record is found by argument-dependent lookup, so declare it in the
// record's own namespace. Then, for any T built from the supported types
// (std::string, bool, integers of every width, double, std::optional,
// std::vector, std::map / std::unordered_map keyed by std::string, and
// declared records, nested freely):
//
//   json::Reader r(text);
//   std::vector<HistoryEntry> history;
//   if (!json::read(r, history)) ... r.error_text() ...   // a list reader
//   json::write(writer, history);                         // a list writer
//   auto store = json::parse<Store>(text);                // whole text, trailing check
//   std::string text = json::to_text(store);              // indented, two spaces
//
// Member access by name (UI commands that change one setting):
//   const auto& rec = json_record(json::Tag<Settings>{});
//   std::size_t i = rec.find("searchEngine", json::Names::ui);
//   if (i != json::npos) { json::Reader v(value_text); ok = rec.read_member(v, settings, i) && v.finish(); }
//
// A custom codec is a type with
//   static bool read(Reader&, M&);  static void write(Emitter&, const M&, Names);
// (and `static std::string_view expecting()` if it is used inside optional /
// vector / map). Specialise json::Codec<T> for a whole type, or pass a codec
// to one member with json::field<MyCodec>(...).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"

namespace lumra::json {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

template <class T>
struct Tag {};

template <class R>
class Record;

// A type is a declared record when json_record(Tag<T>) is found for it.
template <class T>
concept Described = requires { { json_record(Tag<T>{}) } -> std::convertible_to<const Record<T>&>; };

// ---- Codecs: how one C++ type is read and written.
template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static std::string_view expecting() { return "a string"; }
  static bool read(Reader& r, std::string& out) { return r.read_string(out); }
  static void write(Emitter& e, const std::string& v, Names) { e.string(v); }
};

template <>
struct Codec<bool> {
  static std::string_view expecting() { return "a boolean"; }
  static bool read(Reader& r, bool& out) { return r.read_bool(out); }
  static void write(Emitter& e, bool v, Names) { e.boolean(v); }
};

namespace detail {
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) == 1) return "u8";
    else if constexpr (sizeof(T) == 2) return "u16";
    else if constexpr (sizeof(T) == 4) return "u32";
    else return "u64";
  } else {
    if constexpr (sizeof(T) == 1) return "i8";
    else if constexpr (sizeof(T) == 2) return "i16";
    else if constexpr (sizeof(T) == 4) return "i32";
    else return "i64";
  }
}
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                  !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                  !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>;

template <class T>
bool read_integer(Reader& r, T& out, std::string_view expecting) {
  if constexpr (std::is_unsigned_v<T>) {
    std::uint64_t v = 0;
    if (!r.read_u64(v, expecting, std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
  } else {
    std::int64_t v = 0;
    if (!r.read_i64(v, expecting, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
      return false;
    out = static_cast<T>(v);
  }
  return true;
}
template <class T>
void write_integer(Emitter& e, T v) {
  if constexpr (std::is_unsigned_v<T>) e.u64(v);
  else e.i64(v);
}
}  // namespace detail

template <detail::Integer T>
struct Codec<T> {
  static std::string_view expecting() { return detail::integer_name<T>(); }
  static bool read(Reader& r, T& out) { return detail::read_integer(r, out, expecting()); }
  static void write(Emitter& e, T v, Names) { detail::write_integer(e, v); }
};

// An unsigned integer whose type errors name "usize": positions and counts
// such as `session_active` and the session file's `active`.
struct UsizeCodec {
  static std::string_view expecting() { return "usize"; }
  template <class T>
  static bool read(Reader& r, T& out) { return detail::read_integer(r, out, expecting()); }
  template <class T>
  static void write(Emitter& e, T v, Names) { detail::write_integer(e, v); }
};

template <>
struct Codec<double> {
  static std::string_view expecting() { return "f64"; }
  static bool read(Reader& r, double& out) { return r.read_f64(out); }
  static void write(Emitter& e, double v, Names) { e.f64(v); }
};

// null is "absent"; anything else is read as T.
template <class T>
struct Codec<std::optional<T>> {
  static std::string_view expecting() { return Codec<T>::expecting(); }
  static bool read(Reader& r, std::optional<T>& out) {
    if (r.take_null()) {
      out.reset();
      return r.ok();
    }
    if (r.failed()) return false;
    T value{};
    if (!Codec<T>::read(r, value)) return false;
    out = std::move(value);
    return true;
  }
  static void write(Emitter& e, const std::optional<T>& v, Names n) {
    if (v) Codec<T>::write(e, *v, n);
    else e.null();
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string_view expecting() { return "a sequence"; }
  static bool read(Reader& r, std::vector<T>& out) {
    std::vector<T> list;
    bool ok = r.read_array(expecting(), [&] {
      T value{};
      if (!Codec<T>::read(r, value)) return false;
      list.push_back(std::move(value));
      return true;
    });
    if (ok) out = std::move(list);
    return ok;
  }
  static void write(Emitter& e, const std::vector<T>& v, Names n) {
    e.begin_array();
    for (const T& item : v) Codec<T>::write(e, item, n);
    e.end_array();
  }
};

namespace detail {
// Maps keyed by text: an object; a key given twice keeps the later value.
template <class Map>
struct MapCodec {
  using V = typename Map::mapped_type;
  static std::string_view expecting() { return "a map"; }
  static bool read(Reader& r, Map& out) {
    Map map;
    bool ok = r.read_object(expecting(), [&](const std::string& key) {
      V value{};
      if (!Codec<V>::read(r, value)) return false;
      map.insert_or_assign(key, std::move(value));
      return true;
    });
    if (ok) out = std::move(map);
    return ok;
  }
  static void write(Emitter& e, const Map& m, Names n) {
    e.begin_object();
    for (const auto& [k, v] : m) {
      e.key(k);
      Codec<V>::write(e, v, n);
    }
    e.end_object();
  }
};
}  // namespace detail

template <class V, class C, class A>
struct Codec<std::map<std::string, V, C, A>> : detail::MapCodec<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Codec<std::unordered_map<std::string, V, H, E, A>>
    : detail::MapCodec<std::unordered_map<std::string, V, H, E, A>> {};

// ---- Fields and records.
struct FieldOpts {
  // Missing from an object: "missing field `{}`"; missing from a short
  // array: "invalid length {}, expected struct {} with {} elements".
  bool required = false;
  // A second name, used with Names::ui (writing, find); reading a file
  // always uses the persisted name.
  std::string_view ui_name = {};
};

namespace detail {
class FieldBase {
 public:
  FieldBase(std::string_view name, FieldOpts opts)
      : name_(name), ui_name_(opts.ui_name.empty() ? name : opts.ui_name), required_(opts.required) {}
  virtual ~FieldBase() = default;
  virtual bool read(Reader& r, void* record) const = 0;
  virtual void write(Emitter& e, const void* record, Names names) const = 0;

  [[nodiscard]] std::string_view name() const { return name_; }
  [[nodiscard]] std::string_view ui_name() const { return ui_name_; }
  [[nodiscard]] std::string_view name(Names n) const { return n == Names::ui ? ui_name_ : name_; }
  [[nodiscard]] bool required() const { return required_; }

 private:
  std::string_view name_;
  std::string_view ui_name_;
  bool required_;
};

template <class R, class M, class C>
class FieldImpl final : public FieldBase {
 public:
  FieldImpl(std::string_view name, M R::*member, FieldOpts opts) : FieldBase(name, opts), member_(member) {}
  bool read(Reader& r, void* record) const override {
    return C::read(r, static_cast<R*>(record)->*member_);
  }
  void write(Emitter& e, const void* record, Names names) const override {
    C::write(e, static_cast<const R*>(record)->*member_, names);
  }

 private:
  M R::*member_;
};

// The type-independent part of a record: names, lookup, and the reading
// and writing algorithms, which work on the record through its fields.
class RecordBase {
 public:
  [[nodiscard]] std::string_view name() const { return name_; }
  // "struct {name}", the expectation named in type errors.
  [[nodiscard]] const std::string& expecting() const { return expecting_; }
  [[nodiscard]] std::size_t size() const { return fields_.size(); }
  [[nodiscard]] const FieldBase& field(std::size_t index) const { return *fields_[index]; }
  // Index of the member with this name (exact, case-sensitive), or npos.
  [[nodiscard]] std::size_t find(std::string_view name, Names names = Names::persisted) const;

 protected:
  RecordBase(std::string_view name, std::vector<std::shared_ptr<const FieldBase>> fields);
  ~RecordBase();
  // `record` holds the defaults; members found in the text are overwritten.
  bool read_into(Reader& r, void* record) const;
  void write_from(Emitter& e, const void* record, Names names) const;

 private:
  std::string_view name_;
  std::string expecting_;
  std::string length_text_;
  std::vector<std::shared_ptr<const FieldBase>> fields_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::unordered_map<std::string_view, std::size_t> by_ui_name_;
};
}  // namespace detail

// One member of a record, made by field().
template <class R>
class Field {
 public:
  explicit Field(std::shared_ptr<const detail::FieldBase> impl) : impl_(std::move(impl)) {}
  [[nodiscard]] const std::shared_ptr<const detail::FieldBase>& impl() const { return impl_; }

 private:
  std::shared_ptr<const detail::FieldBase> impl_;
};

// field("url", &HistoryEntry::url, {.required = true}); the codec defaults
// to Codec<M>; field<MyCodec>(...) gives this member its own.
template <class C = void, class R, class M>
Field<R> field(std::string_view name, M R::*member, FieldOpts opts = {}) {
  using Use = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;
  return Field<R>(std::make_shared<detail::FieldImpl<R, M, Use>>(name, member, opts));
}

template <class R>
class Record : public detail::RecordBase {
 public:
  // Names and string views must outlive the record (use literals).
  Record(std::string_view name, std::initializer_list<Field<R>> fields)
      : Record(name, nullptr, fields) {}
  Record(std::string_view name, R (*make_default)(), std::initializer_list<Field<R>> fields)
      : RecordBase(name, impls(fields)), make_default_(make_default) {}

  [[nodiscard]] R make_default() const { return make_default_ ? make_default_() : R{}; }

  // Object or array form; `out` is replaced only when the whole record read.
  [[nodiscard]] bool read(Reader& r, R& out) const {
    R record = make_default();
    if (!read_into(r, &record)) return false;
    out = std::move(record);
    return true;
  }
  // An object of every member in declaration order.
  void write(Emitter& e, const R& record, Names names = Names::persisted) const {
    write_from(e, &record, names);
  }
  // One member's value (the reader standing at it), by index from find().
  [[nodiscard]] bool read_member(Reader& r, R& record, std::size_t index) const {
    return field(index).read(r, &record);
  }
  void write_member(Emitter& e, const R& record, std::size_t index, Names names = Names::persisted) const {
    field(index).write(e, &record, names);
  }

 private:
  static std::vector<std::shared_ptr<const detail::FieldBase>> impls(std::initializer_list<Field<R>> fields) {
    std::vector<std::shared_ptr<const detail::FieldBase>> out;
    out.reserve(fields.size());
    for (const Field<R>& f : fields) out.push_back(f.impl());
    return out;
  }
  R (*make_default_)() = nullptr;
};

template <Described T>
struct Codec<T> {
  static const Record<T>& record() { return json_record(Tag<T>{}); }
  static std::string_view expecting() { return record().expecting(); }
  static bool read(Reader& r, T& out) { return record().read(r, out); }
  static void write(Emitter& e, const T& v, Names n) { record().write(e, v, n); }
};

// ---- Entry points.
template <class T>
[[nodiscard]] bool read(Reader& r, T& out) {
  return Codec<T>::read(r, out);
}

template <class T>
void write(Emitter& e, const T& value, Names names = Names::persisted) {
  Codec<T>::write(e, value, names);
}

// The whole text as one T: blanks only after it; the error text carries
// " at line {} column {}".
template <class T>
[[nodiscard]] std::expected<T, std::string> parse(std::string_view text) {
  Reader r(text);
  T value{};
  if (!read(r, value) || !r.finish()) return std::unexpected(r.error_text());
  return value;
}

template <class T>
[[nodiscard]] std::string to_text(const T& value, Style style = Style::indented, Names names = Names::persisted) {
  Writer w(style);
  write(w, value, names);
  return w.take();
}

}  // namespace lumra::json
