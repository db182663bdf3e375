#pragma once

// The page runtime's case table (page_match_cases.json, also read by the
// runtime's node suite and the bridge's test): each row an address, a
// script's patterns and whether the page runs the script there. A row
// marked "toolkit" holds an expression only the toolkit's matcher reads
// (look-around, back-references): without it the browser answers the
// other way.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "userscripts/meta.hpp"

namespace lumra::userscripts::match_table {

struct PageMatchCase {
  std::string url;
  ScriptMeta script;
  bool runs = false;
  bool toolkit = false;
};

inline std::vector<PageMatchCase> page_match_cases() {
  std::ifstream in(std::filesystem::path(LUMRA_TESTS_DIR) / "userscripts" / "page_match_cases.json");
  const auto cases = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  const auto list = [](const nlohmann::json& members, const char* name, std::vector<std::string> fallback) {
    return members.contains(name) ? members[name].get<std::vector<std::string>>() : fallback;
  };
  std::vector<PageMatchCase> out;
  for (const auto& c : cases) {
    const nlohmann::json& m = c[1];
    PageMatchCase row;
    row.url = c[0].get<std::string>();
    row.script.name = "s";
    row.script.matches = list(m, "matches", {"*://*/*"});
    row.script.includes = list(m, "includes", {});
    row.script.excludes = list(m, "excludes", {});
    row.script.exclude_matches = list(m, "excludeMatches", {});
    row.script.legacy = m.value("legacy", false);
    row.runs = c[2].get<bool>();
    row.toolkit = c.size() > 3 && c[3] == "toolkit";
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace lumra::userscripts::match_table
