/*
 * Turns one JSON message from the UI page into a typed ChromeCommand, or drops it whole. The
 * static tables drive the parse: the `cmd` text selects a row, that row's members are read and
 * defaulted, and only then is the second name taken from them and checked, which may bring in
 * further members. The getters read the finished map and yield nothing when a member is absent or
 * held as another type.
 */
#include "app/command/command.hpp"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/command/command_table.hpp"
#include "base/json_value.hpp"

namespace lumra::app::chrome {
namespace {

using table::Kind;
using table::MemberSpec;
using table::Need;

// The member by its kind; a value of another JSON type counts as missing.
std::optional<MemberValue> read_member(const nlohmann::json& value, Kind kind) {
  switch (kind) {
    case Kind::text:
      if (value.is_string()) return value.get<std::string>();
      return std::nullopt;
    case Kind::count:
      if (value.is_number_unsigned()) return value.get<std::uint64_t>();
      return std::nullopt;
    case Kind::signed_int:
      if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
      // The parser stores 5 as unsigned and -5 as signed, so both forms are accepted here. The
      // bound stops 9223372036854775808 from wrapping to a negative number; it counts as missing
      // instead.
      if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max()) {
        // Without the cast the variant would hold the unsigned alternative, and signed_int() would
        // find nothing.
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
      }
      return std::nullopt;
    case Kind::real:
      if (value.is_number()) return value.get<double>();
      return std::nullopt;
    case Kind::flag:
    case Kind::true_only:
      if (value.is_boolean()) return value.get<bool>();
      return std::nullopt;
    case Kind::array:
      if (value.is_array()) return JsonText{json::dump(value)};
      return std::nullopt;
    case Kind::any:
      return JsonText{json::dump(value)};
  }
  return std::nullopt;
}

// A default as written in the table, in the member's kind.
std::optional<MemberValue> fallback_of(const MemberSpec& spec) {
  // These two kinds have a built-in default, so they are settled before the check for a written
  // one. A plain flag without a default stays absent, which lets a handler tell "not sent" from
  // false.
  if (spec.kind == Kind::true_only) return false;
  if (spec.kind == Kind::any) return JsonText{"null"};
  if (!spec.fallback) return std::nullopt;
  const std::string_view text = *spec.fallback;
  switch (spec.kind) {
    case Kind::text: return std::string(text);
    case Kind::array: return JsonText{std::string(text)};
    case Kind::flag: return text == "true";
    case Kind::count: {
      std::uint64_t v = 0;
      std::from_chars(text.data(), text.data() + text.size(), v);
      return v;
    }
    case Kind::signed_int: {
      std::int64_t v = 0;
      std::from_chars(text.data(), text.data() + text.size(), v);
      return v;
    }
    case Kind::real: {
      double v = 0;
      std::from_chars(text.data(), text.data() + text.size(), v);
      return v;
    }
    default: return std::nullopt;
  }
}

// Reads the members of one row into `out`; false when a required one is
// missing (the message is then dropped).
bool read_members(const nlohmann::json& message, const std::vector<MemberSpec>& specs, ChromeCommand& out) {
  for (const MemberSpec& spec : specs) {
    std::optional<MemberValue> value;
    if (auto it = message.find(spec.name); it != message.end()) value = read_member(*it, spec.kind);
    // Tested before the defaults, so a default cannot rescue a required member.
    if (!value && spec.need != Need::optional) return false;
    if (value && spec.need == Need::required_non_empty) {
      if (auto* s = std::get_if<std::string>(&*value); s && s->empty()) return false;
    }
    // Only members already read can be borrowed, so the lender must stand earlier in the row:
    // `newUrl` takes the value of `url` this way.
    if (!value && !spec.fallback_member.empty()) {
      if (auto other = out.members.find(spec.fallback_member); other != out.members.end()) value = other->second;
    }
    if (!value) value = fallback_of(spec);
    if (value) out.members.emplace(std::string(spec.name), std::move(*value));
  }
  return true;
}

// Needs read_members to have run, since the second name comes from `out` with its default applied:
// warp without `action` gets "check". An open rule accepts whatever text came, even an empty one.
// A listed name must be known, and its own members join the same map.
bool read_sub(const nlohmann::json& message, const table::CommandSpec& spec, ChromeCommand& out) {
  if (spec.sub_rule == table::SubRule::none) return true;
  out.sub = out.text(spec.sub_member).value_or("");
  if (spec.sub_rule == table::SubRule::open) return true;
  if (spec.name == "toggle") return table::is_toggle_switch(out.sub);
  const table::SubSpec* sub = table::find_sub(spec.name, out.sub);
  return sub != nullptr && read_members(message, sub->members, out);
}

// The stored alternative must match exactly: asking count() for a signed_int member gives nothing,
// even if its value is positive.
template <typename T>
std::optional<T> member_as(const ChromeCommand& c, std::string_view name) {
  auto it = c.members.find(name);
  if (it == c.members.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ChromeCommand::text(std::string_view member) const {
  return member_as<std::string>(*this, member);
}
std::optional<std::uint64_t> ChromeCommand::count(std::string_view member) const {
  return member_as<std::uint64_t>(*this, member);
}
std::optional<std::int64_t> ChromeCommand::signed_int(std::string_view member) const {
  return member_as<std::int64_t>(*this, member);
}
std::optional<double> ChromeCommand::real(std::string_view member) const { return member_as<double>(*this, member); }
std::optional<bool> ChromeCommand::flag(std::string_view member) const { return member_as<bool>(*this, member); }
std::optional<std::string> ChromeCommand::json(std::string_view member) const {
  if (auto v = member_as<JsonText>(*this, member)) return v->text;
  return std::nullopt;
}

std::optional<ChromeCommand> parse_chrome_command(std::string_view message) {
  auto parsed = json::parse_value(message);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto cmd = parsed->find("cmd");
  if (cmd == parsed->end() || !cmd->is_string()) return std::nullopt;
  const table::CommandSpec* spec = table::find_command(cmd->get_ref<const std::string&>());
  if (spec == nullptr) return std::nullopt;
  // Followed one step only, so an alias must name a real command row. Name, owner and members then
  // all come from that row.
  if (!spec->alias_of.empty()) spec = table::find_command(spec->alias_of);
  ChromeCommand out;
  out.name = std::string(spec->name);
  out.owner = spec->owner;
  if (!read_members(*parsed, spec->members, out) || !read_sub(*parsed, *spec, out)) return std::nullopt;
  // The raw text still carries the alias in `cmd`, although `name` is canonical.
  out.message = std::string(message);
  return out;
}

// Other elements are skipped and duplicates stay: [3,-1,"4",3] gives 3, 3. Text that is not an
// array gives an empty list.
std::vector<std::uint64_t> collect_entry_ids(std::string_view array_json) {
  std::vector<std::uint64_t> ids;
  auto parsed = json::parse_value(array_json);
  if (!parsed || !parsed->is_array()) return ids;
  for (const auto& item : *parsed)
    if (item.is_number_unsigned()) ids.push_back(item.get<std::uint64_t>());
  return ids;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const auto& spec : table::commands()) names.push_back(spec.name);
  return names;
}

}  // namespace lumra::app::chrome
