#pragma once

// The script every tab and pane runs at the creation of each document,
// before the page's own scripts. It comes in two parts:
//  - page world: privacy signals and in-page blocking (fetch, XHR, src,
//    setAttribute, window.open), the video site's ad data; it patches page
//    functions, holds no secret and posts only the unprivileged kinds
//    ("blocked", "ytad");
//  - the userscript runtime, in the page world too ("gm" messages), as a
//    script of its own that only the sites its scripts may run on load;
//  - isolated world: the message bridge with the secret and its private
//    serialiser, the switches, click swallowing, cosmetic filters and the
//    password bridge.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adblock/rules/rules.hpp"
#include "settings/settings.hpp"
#include "storage/records.hpp"

namespace lumra::adblock {

struct PageScriptInputs {
  std::string secret{};  // the per-run bridge secret
  Rules rules{};
  bool protection_on = true;
  bool mouse_gestures = true;
  bool youtube_block_ads = true;
  std::vector<storage::SiteRule> site_rules{};
  std::string userscripts{};      // the userscript runtime and its boot call, or empty
  std::vector<std::string> userscript_sites{};  // engine address patterns; empty: every page
  std::string password_bridge{};  // the password manager's page script, or empty
};

struct PageInitScript {
  std::string page_world{};
  std::string userscripts{};  // runs after `page_world`, in its world
  std::vector<std::string> userscript_sites{};
  std::string isolated_world{};
  friend bool operator==(const PageInitScript&, const PageInitScript&) = default;
};

[[nodiscard]] PageInitScript build_page_init_script(const PageScriptInputs& inputs);

// One bundle for the running profile: the rules in force (a copy), the
// settings and site rules; the userscript runtime goes in only when
// userscripts are on (and, for a private bundle, on in private tabs too).
[[nodiscard]] PageInitScript build_page_init_script(const settings::Settings& settings,
                                                    const std::vector<storage::SiteRule>& site_rules,
                                                    bool private_bundle, std::string_view secret,
                                                    std::string_view userscripts_runtime,
                                                    const std::vector<std::string>& userscript_sites,
                                                    std::string_view password_bridge);

[[nodiscard]] bool userscripts_in_bundle(const settings::Settings& settings, bool private_bundle);

// The JavaScript values of the slots, each written as a safe literal.
using SlotValues = std::map<std::string, std::string, std::less<>>;
[[nodiscard]] SlotValues page_script_slots(const PageScriptInputs& inputs);

// Replaces every "__SLOT_<NAME>__" of `text` in one pass (inserted values are
// never scanned again); a slot without a value is an error.
[[nodiscard]] std::expected<std::string, std::string> fill_slots(std::string_view text, const SlotValues& values);

// The script that flips the two switches in an open page; run it in both worlds.
[[nodiscard]] std::string site_protection_script(bool protection, bool gestures);

// Protection for a page of `host`: off when the host is empty or protection
// is off; else the first site rule for the host (ASCII case ignored), or on.
[[nodiscard]] bool site_protection(std::string_view host, bool protection_on,
                                   const std::vector<storage::SiteRule>& site_rules);

}  // namespace lumra::adblock
