#pragma once

// An App on the fake backend, its UI bridge's state, and the
// render calls the UI page received, parsed.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "app/state/bridge_state.hpp"
#include "base/json_value.hpp"

namespace lumra::app::test {

class StateFixture : public AppFixture {
 protected:
  // The objects handed to window.render since the UI view was made.
  std::vector<nlohmann::json> renders() {
    std::vector<nlohmann::json> out;
    static const std::string head = "window.render && window.render(";
    for (const auto& call : ui_record().scripts) {
      if (!call.source.starts_with(head)) continue;
      std::string body = call.source.substr(head.size());
      body.resize(body.size() - 2);  // ");"
      auto v = json::parse_value(body);
      EXPECT_TRUE(v.has_value()) << body.substr(0, 200);
      if (v) out.push_back(*v);
    }
    return out;
  }

  nlohmann::json last_render() {
    auto all = renders();
    EXPECT_FALSE(all.empty());
    return all.empty() ? nlohmann::json() : all.back();
  }

  // The App's own UI-bridge state, which its UI view's events also reach.
  state::BridgeState& bridge() { return app().bridge; }
};

}  // namespace lumra::app::test
