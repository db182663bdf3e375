/*
 * Assembles the scripts injected into pages from embedded text pieces. page_script_slots turns the
 * settings and rules into JavaScript literals, fill_slots puts them into the joined templates, and
 * build_page_init_script adds the userscript and password code around the filled text. The
 * overload taking settings only gathers inputs and hands them to the other. A missing piece or an
 * unfilled slot throws std::logic_error, so no partial bundle is returned.
 */
#include "adblock/page_script/page_script.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "adblock/rules/js_literal.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "base/text.hpp"
#include "inject/inject_pieces.hpp"

namespace lumra::adblock {
namespace {

constexpr std::string_view kSlotOpen = "__SLOT_";
constexpr std::string_view kSlotClose = "__";

// The order matters: pieces are joined exactly as listed, with no separator added. Head and tail
// are kept apart so that other code can be placed between them, as the isolated world does with
// the password bridge.
constexpr std::array kPageHead = {"page_head.js",      "site_switch.js",    "page_data.js", "blocking_rules.js",
                                  "blocking_hooks.js", "video_site.js", "media_streams.js"};
constexpr std::array kPageTail = {"page_tail.js"};
constexpr std::array kIsolatedHead = {"isolated_head.js", "serialize.js", "bridge.js",   "site_switch.js",
                                      "isolated_data.js", "cosmetic.js",  "clicks.js",   "gestures.js",
                                      "keys.js",          "switches.js",  "page_state.js"};
constexpr std::array kIsolatedTail = {"isolated_tail.js"};

std::string_view piece(std::string_view name) {
  auto text = assets::inject::find_piece(name);
  if (!text) throw std::logic_error("page script piece missing from the build: " + std::string(name));
  return *text;
}

template <std::size_t N>
std::string joined(const std::array<const char*, N>& names) {
  std::string out;
  for (const char* name : names) out += piece(name);
  return out;
}

// Turns the error of fill_slots into an exception, since the templates are embedded in the program
// and a bad slot is not something user input can cause.
std::string filled(std::string_view text, const SlotValues& values) {
  auto out = fill_slots(text, values);
  if (!out) throw std::logic_error("page script template: " + out.error());
  return std::move(*out);
}

std::string boolean(bool on) { return on ? "true" : "false"; }

// Writes an array of [host, path] pairs, such as [["a.com","/ads"]]; with no rules the result is
// [].
std::string paths_literal(const std::vector<PathRule>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ',';
    out += '[';
    append_js_string_literal(out, paths[i].host);
    out += ',';
    append_js_string_literal(out, paths[i].path);
    out += ']';
  }
  return out + "]";
}

// {host: youtube} for the site rules that name the video site.
std::string video_sites_literal(const std::vector<storage::SiteRule>& rules) {
  std::string out = "{";
  bool first = true;
  for (const auto& rule : rules) {
    if (rule.host.find("youtube") == std::string::npos) continue;
    if (!first) out += ',';
    first = false;
    append_js_string_literal(out, rule.host);
    out += ':' + boolean(rule.youtube);
  }
  return out + "}";
}

// The hosts whose first site rule switches protection off, lower-cased.
std::vector<std::string> sites_off(const std::vector<storage::SiteRule>& rules) {
  std::vector<std::string> seen, off;
  for (const auto& rule : rules) {
    std::string host = base::to_ascii_lower(rule.host);
    // A host already seen is skipped even if its first rule left protection on: with "a.com" on
    // followed by "A.com" off, nothing is listed. site_protection also stops at the first matching
    // rule, so both must keep this order.
    if (std::ranges::find(seen, host) != seen.end()) continue;
    seen.push_back(host);
    if (!rule.protection) off.push_back(std::move(host));
  }
  return off;
}

}  // namespace

// The keys must match the slot names used in the pieces. A key that no piece uses does no harm,
// because fill_slots looks up only the names it meets.
SlotValues page_script_slots(const PageScriptInputs& in) {
  return {
      {"SECRET", js_string_literal(in.secret)},
      {"HOSTS", js_string_array(in.rules.blocked_hosts)},
      {"SELECTORS", js_string_array(in.rules.cosmetic)},
      {"PATHS", paths_literal(in.rules.youtube_paths)},
      {"YT_DEFAULT", boolean(in.youtube_block_ads)},
      {"YT_SITES", video_sites_literal(in.site_rules)},
      {"PROTECT", boolean(in.protection_on)},
      {"SITES_OFF", js_string_array(sites_off(in.site_rules))},
      {"GESTURES", boolean(in.mouse_gestures)},
      {"AD_FIELDS", js_string_array(in.rules.ad_fields)},
      {"AD_RENDERERS", js_string_array(in.rules.ad_renderers)},
  };
}

std::expected<std::string, std::string> fill_slots(std::string_view text, const SlotValues& values) {
  std::string out;
  out.reserve(text.size());
  while (true) {
    std::size_t open = text.find(kSlotOpen);
    if (open == std::string_view::npos) break;
    std::size_t name_at = open + kSlotOpen.size();
    // The name ends at the first double underscore, so it may contain single ones:
    // "__SLOT_YT_DEFAULT__" gives "YT_DEFAULT".
    std::size_t close = text.find(kSlotClose, name_at);
    if (close == std::string_view::npos) return std::unexpected("unterminated slot at " + std::to_string(open));
    std::string_view name = text.substr(name_at, close - name_at);
    auto value = values.find(name);
    if (value == values.end()) return std::unexpected("no value for slot " + std::string(name));
    out.append(text.substr(0, open));
    out.append(value->second);
    // Dropping the slot together with everything before it means that each search starts on
    // untouched template text. An inserted value that happens to contain "__SLOT_" stays as it is.
    text.remove_prefix(close + kSlotClose.size());
  }
  out.append(text);
  return out;
}

PageInitScript build_page_init_script(const PageScriptInputs& inputs) {
  SlotValues slots = page_script_slots(inputs);
  // Code pieces go in after the slots are filled, so their text is never
  // taken for a slot.
  PageInitScript script;
  script.page_world = filled(joined(kPageHead), slots) + filled(joined(kPageTail), slots);
  // Without a runtime both the script and its site list stay empty. This matters because an empty
  // list beside a script means every page.
  if (!inputs.userscripts.empty()) {
    // Its own scope: the page never sees the boot function.
    script.userscripts = "(function () {\n" + inputs.userscripts + "\n})();\n";
    script.userscript_sites = inputs.userscript_sites;
  }
  script.isolated_world =
      filled(joined(kIsolatedHead), slots) + inputs.password_bridge + "\n" + filled(joined(kIsolatedTail), slots);
  return script;
}

// The private setting only narrows the general one: with userscripts off, a private bundle gets
// none whatever userscripts_private says.
bool userscripts_in_bundle(const settings::Settings& settings, bool private_bundle) {
  return settings.userscripts_enabled && (!private_bundle || settings.userscripts_private);
}

PageInitScript build_page_init_script(const settings::Settings& settings,
                                      const std::vector<storage::SiteRule>& site_rules, bool private_bundle,
                                      std::string_view secret, std::string_view userscripts_runtime,
                                      const std::vector<std::string>& userscript_sites,
                                      std::string_view password_bridge) {
  const bool userscripts = userscripts_in_bundle(settings, private_bundle);
  // The one flag decides both the runtime and its site patterns, so neither goes in without the
  // other. Designated initialisers must follow the order in which PageScriptInputs declares its
  // fields.
  PageScriptInputs inputs{
      .secret = std::string(secret),
      .rules = current_rules(),
      .protection_on = settings.protection_on,
      .mouse_gestures = settings.mouse_gestures,
      .youtube_block_ads = settings.youtube_block_ads,
      .site_rules = site_rules,
      .userscripts = userscripts ? std::string(userscripts_runtime) : "",
      .userscript_sites = userscripts ? userscript_sites : std::vector<std::string>{},
      .password_bridge = std::string(password_bridge),
  };
  return build_page_init_script(inputs);
}

// Each call is guarded by a test that the function exists, so in a document where the page script
// has not defined it the line does nothing instead of throwing.
std::string site_protection_script(bool protection, bool gestures) {
  return "window.__lumraProtectSet && window.__lumraProtectSet(" + boolean(protection) +
         "); window.__lumraGesturesSet && window.__lumraGesturesSet(" + boolean(gestures) + ");";
}

bool site_protection(std::string_view host, bool protection_on, const std::vector<storage::SiteRule>& site_rules) {
  // The global switch wins over site rules: a rule with protection on cannot turn it back on for
  // its host.
  if (host.empty() || !protection_on) return false;
  for (const auto& rule : site_rules)
    if (base::equals_ignore_ascii_case(rule.host, host)) return rule.protection;
  return true;
}

}  // namespace lumra::adblock
