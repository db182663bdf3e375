/*
 * Reads and edits the per-site overrides and words the status line of the site check. Edits reduce
 * the host to its key, then change the rule stored under that key or append one. Lookups take the
 * host as given and read an absent rule as protection on, video filtering on and the caller's
 * default permissions. The toggles rely on that reading when they drop a rule or add none.
 */
#include "adblock/site_rules/site_rules.hpp"

#include "adblock/danger/danger.hpp"
#include "adblock/rules/rules.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace lumra::adblock {
namespace {

bool same_or_below(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Compares exactly, so it expects a key from site_rule_key. The pointer goes stale once a rule is
// appended or erased.
storage::SiteRule* rule_by_key(SiteRules& rules, std::string_view key) {
  for (auto& r : rules)
    if (r.host == key) return &r;
  return nullptr;
}

// A rule that only repeats the defaults goes.
void drop_if_plain(SiteRules& rules, std::string_view key) {
  // A rule with perms set stays even when both flags are on, because its mask replaces the
  // defaults.
  std::erase_if(rules, [&](const storage::SiteRule& r) {
    return r.host == key && r.protection && r.youtube && !r.perms.has_value();
  });
}

}  // namespace

bool is_youtube_host(std::string_view host) {
  return same_or_below(host, kVideoSiteDomain) || same_or_below(host, kVideoSiteNoCookieDomain);
}

std::string site_rule_key(std::string_view host) {
  // White space goes first so that the dots are at the end: " Example.COM. " becomes
  // "example.com".
  std::string_view h = base::trim(host);
  while (h.ends_with('.')) h.remove_suffix(1);
  return base::to_ascii_lower(h);
}

const storage::SiteRule* find_site_rule(const SiteRules& rules, std::string_view host) {
  for (const auto& r : rules)
    if (base::equals_ignore_ascii_case(r.host, host)) return &r;
  return nullptr;
}

bool site_youtube(std::string_view host, bool youtube_block_ads, const SiteRules& rules) {
  if (host.empty() || !youtube_block_ads) return false;
  const auto* rule = find_site_rule(rules, host);
  return rule ? rule->youtube : true;
}

bool toggle_site_protection(SiteRules& rules, std::string_view host, bool protection_on) {
  const std::string key = site_rule_key(host);
  bool current = false;
  if (!key.empty() && protection_on) {
    const auto* rule = find_site_rule(rules, key);
    current = rule ? rule->protection : true;
  }
  // An absent rule already means on, so one is added just for the step from on to off. When
  // current is false because protection_on is off, an existing rule is switched on and nothing is
  // appended.
  if (auto* rule = rule_by_key(rules, key)) {
    rule->protection = !current;
    drop_if_plain(rules, key);
  } else if (current) {
    rules.push_back({.host = key, .protection = false, .youtube = true, .perms = std::nullopt});
  }
  return current;
}

bool toggle_site_youtube(SiteRules& rules, std::string_view host, bool youtube_block_ads) {
  const std::string key = site_rule_key(host);
  const bool current = site_youtube(key, youtube_block_ads, rules);
  // For a site without a rule the first flip appends one with youtube off; the second turns it
  // back on, and drop_if_plain removes the rule again.
  if (auto* rule = rule_by_key(rules, key)) {
    rule->youtube = !current;
    drop_if_plain(rules, key);
  } else if (current) {
    rules.push_back({.host = key, .protection = true, .youtube = false, .perms = std::nullopt});
  }
  return current;
}

std::optional<std::uint8_t> permission_bit(std::string_view name) {
  if (name == "notif") return 1;
  if (name == "geo") return 2;
  if (name == "cam") return 4;
  if (name == "mic") return 8;
  return std::nullopt;
}

// Takes a single bit, not a mask: 8 and any value other than 1, 2 and 4 get the last label.
std::string_view permission_label(std::uint8_t bit) {
  switch (bit) {
    case 1: return "уведомления";
    case 2: return "геолокация";
    case 4: return "камера";
    default: return "микрофон";
  }
}

void set_site_permission(SiteRules& rules, std::string_view host, std::uint8_t bit, bool on, std::uint8_t defaults) {
  // With bits 3 (notif and geo), clearing bit 2 gives 1. The cast narrows the int that the bit
  // operators produce.
  const auto with = [&](std::uint8_t bits) { return static_cast<std::uint8_t>(on ? (bits | bit) : (bits & ~bit)); };
  const std::string key = site_rule_key(host);
  if (auto* rule = rule_by_key(rules, key)) {
    // The whole mask is stored, so from here on the site no longer follows changes to the global
    // defaults.
    rule->perms = with(rule->perms.value_or(defaults));
  } else {
    rules.push_back({.host = key, .protection = true, .youtube = true, .perms = with(defaults)});
  }
}

std::uint8_t effective_permissions(const SiteRules& rules, std::string_view host, std::uint8_t defaults) {
  const auto* rule = find_site_rule(rules, host);
  // The test is for presence, not value: a stored mask of 0 denies everything, whatever the
  // defaults say.
  return rule && rule->perms ? *rule->perms : defaults;
}

std::string site_check_status(std::string_view url, const SiteCheckFacts& facts) {
  const auto host = base::host_of_url(url);
  // The scheme is tested as well because an internal address may still yield a host.
  if (!host || host->empty() || url.starts_with("lumra://")) return "Это внутренняя страница LUMRA, проверять нечего.";
  std::vector<std::string> items;
  items.push_back(url.starts_with("https://") ? "HTTPS есть" : "без HTTPS");
  if (has_punycode_label(*host)) items.push_back("punycode-домен");
  if (is_ip_host(*host)) items.push_back("открыт по IP");
  if (is_malware_test_host(*host)) items.push_back("в списке угроз");
  const auto* rule = facts.rules ? find_site_rule(*facts.rules, *host) : nullptr;
  if (!facts.protection_on || (rule && !rule->protection)) items.push_back("защита выключена");
  if (facts.blocked != 0) items.push_back("заблокировано " + std::to_string(facts.blocked));
  std::string out = "Проверка " + *host + ": ";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + ".";
}

}  // namespace lumra::adblock
