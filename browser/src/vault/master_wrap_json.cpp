// The JSON form of MasterWrap.
#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "vault/master_file.hpp"

namespace lumra::vault {
namespace {

using Json = nlohmann::json;

constexpr const char* kMembers[] = {"v", "salt", "nonce", "cipher", "m", "t", "p"};

// Parses with a check that no object repeats a member.
std::expected<Json, std::string> parse_strict(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == Json::parse_event_t::key) {
      if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
    } else if (event == Json::parse_event_t::object_end) {
      open_objects.pop_back();
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), callback);
    if (repeated) return std::unexpected("повторённое поле");
    return value;
  } catch (const Json::exception& e) {
    return std::unexpected(e.what());
  }
}

std::expected<std::uint32_t, std::string> read_u32(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= UINT32_MAX) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
    return 0u;
  }
  return std::unexpected("ожидалось целое число от 0 до 4294967295");
}

std::expected<std::string, std::string> read_text(const Json& value) {
  if (!value.is_string()) return std::unexpected("ожидалась строка");
  return value.get<std::string>();
}

std::expected<void, std::string> read_member(MasterWrap& wrap, std::size_t index, const Json& value) {
  auto set_u32 = [&](std::uint32_t& field) -> std::expected<void, std::string> {
    auto n = read_u32(value);
    if (!n) return std::unexpected(n.error());
    field = *n;
    return {};
  };
  auto set_text = [&](std::string& field) -> std::expected<void, std::string> {
    auto s = read_text(value);
    if (!s) return std::unexpected(s.error());
    field = std::move(*s);
    return {};
  };
  switch (index) {
    case 0: return set_u32(wrap.v);
    case 1: return set_text(wrap.salt);
    case 2: return set_text(wrap.nonce);
    case 3: return set_text(wrap.cipher);
    case 4: return set_u32(wrap.m);
    case 5: return set_u32(wrap.t);
    default: return set_u32(wrap.p);
  }
}

}  // namespace

std::string write_master_wrap(const MasterWrap& wrap) {
  // nlohmann keeps object members sorted; build the text in declaration order instead.
  std::string text = "{";
  text += "\"v\":" + std::to_string(wrap.v);
  text += ",\"salt\":" + Json(wrap.salt).dump();
  text += ",\"nonce\":" + Json(wrap.nonce).dump();
  text += ",\"cipher\":" + Json(wrap.cipher).dump();
  text += ",\"m\":" + std::to_string(wrap.m);
  text += ",\"t\":" + std::to_string(wrap.t);
  text += ",\"p\":" + std::to_string(wrap.p);
  text += "}";
  return text;
}

std::expected<MasterWrap, std::string> read_master_wrap(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  MasterWrap wrap;
  if (parsed->is_array()) {
    if (parsed->size() > std::size(kMembers)) return std::unexpected("лишние элементы массива");
    for (std::size_t i = 0; i < parsed->size(); ++i) {
      if (auto read = read_member(wrap, i, (*parsed)[i]); !read) return std::unexpected(read.error());
    }
    return wrap;
  }
  if (!parsed->is_object()) return std::unexpected("ожидался объект");
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    const auto found = parsed->find(kMembers[i]);
    if (found == parsed->end()) continue;
    if (auto read = read_member(wrap, i, *found); !read) return std::unexpected(std::string(kMembers[i]) + ": " + read.error());
  }
  return wrap;
}

}  // namespace lumra::vault
