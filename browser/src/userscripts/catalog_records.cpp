/*
 * Reads catalog JSON into CatalogDocument records. Parsing a document is all or nothing: the text
 * becomes a JSON tree, the top members are checked, each script goes through one per-field setter,
 * and a fault gives a fallback document without scripts instead of a partial one. Unknown members
 * are ignored, while a known member of the wrong type is a fault. The built-in catalog takes the
 * same path once and is then shared.
 */
#include "userscripts/catalog_records.hpp"

#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "base/json_value.hpp"

namespace lumra::userscripts {

namespace {

// The index of a name is cast to CatalogField, and it is also the place of that value in the array
// form of an entry, so this order must match the enumerators.
constexpr std::array<std::string_view, 13> kFieldNames = {
    "id", "name", "description", "author", "version", "rating", "total",
    "daily", "created", "updated", "tags", "code_url", "url"};

// JSON integers only: nlohmann keeps non-negative integers as unsigned and
// negative ones as signed; fractions and too large numbers are floats.
std::optional<std::uint64_t> read_u64(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // A json value made in code from a signed int is stored as signed even when it is not negative,
  // so that case is accepted too.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// Returns false when the JSON type does not fit the field. s may then be partly filled, as when
// the third tag is not a string, so callers must drop it.
bool set_field(CatalogScript& s, CatalogField field, const nlohmann::json& v) {
  auto text = [&](std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
  };
  auto number = [&](std::uint64_t& out) {
    auto n = read_u64(v);
    if (!n) return false;
    out = *n;
    return true;
  };
  switch (field) {
    case CatalogField::id: return number(s.id);
    case CatalogField::name: return text(s.name);
    case CatalogField::description: return text(s.description);
    case CatalogField::author: return text(s.author);
    case CatalogField::version: return text(s.version);
    case CatalogField::rating:
      if (!v.is_number()) return false;
      s.rating = v.get<double>();
      return true;
    case CatalogField::total: return number(s.total);
    case CatalogField::daily: return number(s.daily);
    case CatalogField::created: return text(s.created);
    case CatalogField::updated: return text(s.updated);
    case CatalogField::tags:
      if (!v.is_array()) return false;
      s.tags.clear();
      for (const auto& t : v) {
        if (!t.is_string()) return false;
        s.tags.push_back(t.get<std::string>());
      }
      return true;
    case CatalogField::code_url: return text(s.code_url);
    case CatalogField::url: return text(s.url);
    case CatalogField::skip: return true;
  }
  return false;
}

CatalogDocument fallback_document() {
  CatalogDocument doc;
  doc.version = 1;
  doc.source = std::string(kCatalogSourceName);
  return doc;
}

}  // namespace

CatalogField catalog_script_field(std::string_view member) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (kFieldNames[i] == member) return static_cast<CatalogField>(i);
  }
  return CatalogField::skip;
}

// An entry is an object with named members or an array of values by position: [7, "A"] sets id 7
// and name "A" and leaves the other fields at their defaults. Only the id is required.
std::expected<CatalogScript, std::string> read_catalog_script(const nlohmann::json& value) {
  CatalogScript s;
  if (value.is_object()) {
    bool has_id = false;
    for (const auto& [key, member] : value.items()) {
      const CatalogField field = catalog_script_field(key);
      if (!set_field(s, field, member)) return std::unexpected("bad value of " + key);
      has_id = has_id || field == CatalogField::id;
    }
    if (!has_id) return std::unexpected("no id");
    return s;
  }
  if (value.is_array()) {
    if (value.empty()) return std::unexpected("no id");
    // Keeps i inside kFieldNames for the cast and the error text below.
    if (value.size() > kFieldNames.size()) return std::unexpected("too many values");
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!set_field(s, static_cast<CatalogField>(i), value[i])) {
        return std::unexpected("bad value of " + std::string(kFieldNames[i]));
      }
    }
    return s;
  }
  return std::unexpected("not an entry");
}

CatalogScript clone_catalog_script(const CatalogScript& entry) { return entry; }

CatalogDocument parse_catalog_json(std::string_view text) {
  // A member given twice anywhere makes the document invalid: the reader
  // notes every object's names as it goes.
  std::vector<std::set<std::string>> names;
  bool repeated = false;
  auto on_event = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& value) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) names.emplace_back();
    if (event == E::object_end && !names.empty()) names.pop_back();
    // Only the innermost open object is checked, so two scripts may each have an "id", while
    // {"id":1,"id":2} is a repeat. The parser alone would accept that and keep a single value.
    if (event == E::key && !names.empty() && !names.back().insert(value.get<std::string>()).second) repeated = true;
    return true;
  };
  // With exceptions off, bad JSON comes back as a discarded value, which has to be ruled out
  // before the members are read.
  auto parsed = std::optional<nlohmann::json>(nlohmann::json::parse(text.begin(), text.end(), on_event, false));
  if (parsed->is_discarded() || repeated || !parsed->is_object()) return fallback_document();
  CatalogDocument doc;
  const nlohmann::json& root = *parsed;
  if (auto it = root.find("version"); it != root.end()) {
    auto n = read_u64(*it);
    // Checked before the cast, which would turn 4294967296 into 0.
    if (!n || *n > 0xFFFFFFFFu) return fallback_document();
    doc.version = static_cast<std::uint32_t>(*n);
  }
  for (auto [name, out] : {std::pair{"source", &doc.source}, std::pair{"generated", &doc.generated}}) {
    if (auto it = root.find(name); it != root.end()) {
      if (!it->is_string()) return fallback_document();
      *out = it->get<std::string>();
    }
  }
  if (auto it = root.find("scripts"); it != root.end()) {
    if (!it->is_array()) return fallback_document();
    for (const auto& element : *it) {
      auto entry = read_catalog_script(element);
      // One bad entry rejects the whole catalog, and its error text is dropped here.
      if (!entry) return fallback_document();
      doc.scripts.push_back(std::move(*entry));
    }
  }
  return doc;
}

const CatalogDocument& builtin_catalog() {
  // A function-local static: built once, and a second thread that comes
  // while it is being built waits for it.
  static const CatalogDocument doc = parse_catalog_json(builtin_catalog_text());
  return doc;
}

}  // namespace lumra::userscripts
