#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_record.hpp"
#include "base/json_value.hpp"

namespace demo {
namespace json = lumra::json;

struct Tab {
  std::string url;
  bool pinned = false;
  double ratio = 0.5;
  std::vector<std::string> nav;
};
const json::Record<Tab>& json_record(json::Tag<Tab>);

struct Entry {
  std::string url;
  std::uint64_t ts = 0;
};
const json::Record<Entry>& json_record(json::Tag<Entry>);

struct Doc {
  std::uint32_t version = 3;
  std::vector<Tab> tabs;
  std::uint64_t active = 0;
  std::optional<std::uint8_t> perms;
  std::unordered_map<std::string, std::string> colors;
  std::int32_t wind = 0;
};
Doc default_doc() { return Doc{}; }
const json::Record<Doc>& json_record(json::Tag<Doc>);

const json::Record<Tab>& json_record(json::Tag<Tab>) {
  static const json::Record<Tab> r{"Tab", {
      json::field("url", &Tab::url),
      json::field("pinned", &Tab::pinned, {.ui_name = "isPinned"}),
      json::field("ratio", &Tab::ratio),
      json::field("nav", &Tab::nav),
  }};
  return r;
}
const json::Record<Entry>& json_record(json::Tag<Entry>) {
  static const json::Record<Entry> r{"Entry", {
      json::field("url", &Entry::url, {.required = true}),
      json::field("ts", &Entry::ts, {.required = true}),
  }};
  return r;
}
const json::Record<Doc>& json_record(json::Tag<Doc>) {
  static const json::Record<Doc> r{"Doc", &default_doc, {
      json::field("version", &Doc::version),
      json::field("tabs", &Doc::tabs),
      json::field<json::UsizeCodec>("active", &Doc::active),
      json::field("perms", &Doc::perms),
      json::field("colors", &Doc::colors),
      json::field("wind", &Doc::wind),
  }};
  return r;
}
}  // namespace demo

namespace json = lumra::json;

TEST(JsonRecord, DeclaredRecordsCompileForEveryEntryPoint) {
  static_assert(json::Described<demo::Doc>);
  static_assert(!json::Described<int>);
  auto parsed = json::parse<demo::Doc>("{}");
  (void)parsed;
  auto list = json::parse<std::vector<demo::Entry>>("[]");
  (void)list;
  std::string text = json::to_text(demo::Doc{});
  (void)text;
  nlohmann::json v = json::to_value(demo::Tab{}, json::Names::ui);
  (void)v;
}
