/*
 * Repairs a loaded store in place, one part at a time, with normalize_store fixing the order in
 * which the parts run. Old address schemes are rewritten first, so later steps meet only current
 * ones, and the settings are repaired before the themes, which borrow them as a base. Lists of
 * named records mostly go the same way: unusable records are dropped, texts are brought to their
 * final form, and only then are duplicates looked for. Saved tabs from the session, the workspaces
 * and the saved sets share one routine, so the same bounds hold in all three.
 */
#include "storage/normalize.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text.hpp"
#include "base/url.hpp"
#include "settings/sanitize.hpp"
#include "storage/normalize_inputs.hpp"

namespace lumra::storage {

namespace {

using settings::Settings;

// These bounds count characters, not bytes, so a Cyrillic name of 40 letters takes 80 bytes and is
// still kept whole.
constexpr std::size_t kNameChars = 40;
constexpr std::size_t kGroupChars = 24;
constexpr std::size_t kHostListCap = 200;
constexpr std::size_t kSavedSetCap = 100;
constexpr std::size_t kAiMessageCap = 40;
constexpr std::size_t kAiContentChars = 24000;

bool is_blank(std::string_view text) { return base::trim(text).empty(); }

// Trimmed and cut to `max_chars`; trimmed again, since the cut can end on a
// blank, so the next load finds nothing to change.
std::string trimmed_prefix(std::string_view text, std::size_t max_chars) {
  return std::string(base::trim(base::utf8_prefix(base::trim(text), max_chars)));
}

// Stable-sorts by `key` and drops each element equal (by `same`) to the one
// kept just before it.
template <class T, class Key, class Same>
void sort_and_dedupe(std::vector<T>& list, Key key, Same same) {
  // The sort has to be stable: among records with equal keys the one that stood first in the list
  // stays first, and std::unique keeps that one. Rules for b, a (first), a (second) sort to a
  // (first), a (second), b and end as a (first), b.
  std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  auto last = std::unique(list.begin(), list.end(), same);
  list.erase(last, list.end());
}

void cut_to(std::string& text, std::size_t max_chars) {
  // Counting characters walks the text; only one longer in bytes can be long.
  if (text.size() <= max_chars) return;
  // `kept` points into `text` itself, so only its length is used and the text is shortened in
  // place. An address of 1500 Cyrillic letters is 3000 bytes, gets past the quick test above with
  // a limit of 2000, and is still left whole here.
  const std::string_view kept = base::utf8_prefix(text, max_chars);
  if (kept.size() != text.size()) text.resize(kept.size());
}

// Most addresses carry no old scheme; only those are rebuilt.
void rewrite_scheme_in_place(std::string& url) {
  if (url.starts_with("fenik:") || url.starts_with("tannerwolde://")) url = rewrite_legacy_scheme(url);
}

void rewrite_tab_urls(std::vector<SessionTab>& tabs) {
  for (SessionTab& tab : tabs) rewrite_scheme_in_place(tab.url);
}

void rewrite_legacy_schemes(Store& store) {
  rewrite_scheme_in_place(store.settings.homepage);
  for (HistoryEntry& entry : store.history) rewrite_scheme_in_place(entry.url);
  for (Bookmark& bookmark : store.bookmarks) rewrite_scheme_in_place(bookmark.url);
  rewrite_tab_urls(store.session);
  for (Workspace& workspace : store.workspaces) rewrite_tab_urls(workspace.tabs);
  for (SavedSet& set : store.saved_sets) rewrite_tab_urls(set.tabs);
}

// Hosts take their final spelling before the sort, so "Example.com." and "example.com" meet as one
// host and the rule that came first in the list wins.
void normalize_site_rules(std::vector<SiteRule>& rules) {
  std::erase_if(rules, [](const SiteRule& rule) { return !is_slashless_token(rule.host); });
  for (SiteRule& rule : rules) {
    while (!rule.host.empty() && rule.host.back() == '.') rule.host.pop_back();
    rule.host = base::to_ascii_lower(rule.host);
    // Keeps the low four bits and clears the rest, so 19 (binary 10011) becomes 3. A rule without
    // a value stays without one.
    if (rule.perms) *rule.perms &= 15;
  }
  // A host of dots only ends up empty; such a rule matches no site and would
  // fail the token test at the next load, so it goes now and a second run
  // finds nothing to change.
  std::erase_if(rules, [](const SiteRule& rule) { return rule.host.empty(); });
  sort_and_dedupe(
      rules, [](const SiteRule& r) -> const std::string& { return r.host; },
      [](const SiteRule& a, const SiteRule& b) { return a.host == b.host; });
}

void normalize_workspaces(Store& store) {
  static constexpr std::array<std::string_view, 6> kIcons = {"work", "game", "home", "star", "study", "globe"};
  // Id 0 counts as no id. A blank name is tested before the trimming below, so no workspace is
  // left with an empty name.
  std::erase_if(store.workspaces, [](const Workspace& w) { return w.id == 0 || is_blank(w.name); });
  for (Workspace& workspace : store.workspaces) {
    workspace.name = trimmed_prefix(workspace.name, kNameChars);
    if (std::find(kIcons.begin(), kIcons.end(), workspace.icon) == kIcons.end()) workspace.icon = "star";
    bound_tabs(workspace.tabs);
  }
  // Checked after the erase above, so an active id that pointed at a dropped workspace is cleared
  // too. An id that is still listed is left alone.
  if (store.workspace_active) {
    const auto id = *store.workspace_active;
    const bool known = std::any_of(store.workspaces.begin(), store.workspaces.end(),
                                   [&](const Workspace& w) { return w.id == id; });
    if (!known) store.workspace_active.reset();
  }
}

// A letter or digit of any script, as profile names allow.
bool is_letter_or_digit(UChar32 c) {
  // Digits are not Alphabetic in Unicode's sense, so they need the separate test of the character
  // type below.
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_profile_color_key(std::string_view key) {
  // The limit is in bytes, so a key of two-byte letters may hold 30 of them. It also keeps the
  // length well inside the 32-bit index that U8_NEXT works with.
  if (key.empty() || key.size() > 60) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  const auto length = static_cast<std::int32_t>(key.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT moves `i` forward itself and gives a negative value for ill-formed UTF-8; one such
    // byte rejects the whole key.
    if (c < 0) return false;
    if (c != '-' && c != '_' && !is_letter_or_digit(c)) return false;
  }
  return true;
}

void normalize_profile_colors(std::map<std::string, std::string>& colors) {
  std::erase_if(colors, [](const auto& entry) {
    return !is_profile_color_key(entry.first) || !settings::is_hex_color(entry.second);
  });
}

// The comparison is exact, case included: "Dark" is not "dark" and gives way to the fallback.
void keep_one_of(std::string& value, std::initializer_list<std::string_view> allowed, std::string_view fallback) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) value = fallback;
}

void normalize_memory_saver(Settings& s) {
  s.idle_minutes = std::min<std::uint32_t>(s.idle_minutes, 240);
  keep_one_of(s.memory_saver_mode, {"off", "max", "auto", "custom", "moderate", "balanced"}, "balanced");
  // The switch and the mode must agree, and off wins on either side: a cleared switch forces the
  // mode to "off", and a mode of "off" clears the switch. This runs after the mode check, so an
  // unknown mode with the switch on ends as "balanced" and on.
  if (!s.memory_saver) {
    s.memory_saver_mode = "off";
  } else if (s.memory_saver_mode == "off") {
    s.memory_saver = false;
  }
  // The freeze time is settled first because the discard time is derived from it. It ends between
  // 1 and 1440, with 0 raised to 1.
  s.freeze_minutes = s.freeze_minutes == 0 ? 1 : std::min<std::uint32_t>(s.freeze_minutes, 1440);
  // A tab is never set to be discarded before it is frozen. With freeze 30, a discard of 5 becomes
  // 30; with freeze 1, an unset discard (0) becomes 10. The cap below cannot break this, since
  // freeze is itself at most 1440.
  const std::uint32_t discard = s.discard_minutes == 0 ? std::max<std::uint32_t>(s.freeze_minutes, 10)
                                                       : std::max(s.discard_minutes, s.freeze_minutes);
  s.discard_minutes = std::min<std::uint32_t>(discard, 1440);
  // Ends between 3 and 50, with 0 also becoming 3.
  s.memory_pressure_pct = s.memory_pressure_pct < 4 ? 3 : std::min<std::uint32_t>(s.memory_pressure_pct, 50);
  s.max_active_tabs = std::min<std::uint32_t>(s.max_active_tabs, 200);
  s.energy_threshold_pct = s.energy_threshold_pct < 6 ? 5 : std::min<std::uint32_t>(s.energy_threshold_pct, 50);
  keep_one_of(s.minimize_mode, {"max", "save", "instant"}, "instant");
  s.minimize_minutes = s.minimize_minutes == 0 ? 1 : std::min<std::uint32_t>(s.minimize_minutes, 120);
  normalize_host_list(s.ms_exceptions);
  normalize_host_list(s.ms_fast);
  // Zero is kept as a value of its own and not raised to the minimum; a limit of 100 becomes 256.
  if (s.ram_limit_mb != 0) s.ram_limit_mb = std::clamp<std::uint32_t>(s.ram_limit_mb, 256, 16384);
}

void normalize_settings(Settings& s) {
  keep_one_of(s.window_mode, {"fullscreen", "maximized", "normal"}, "normal");
  keep_one_of(s.theme, {"dark", "amoled", "light"}, "dark");
  normalize_memory_saver(s);
  s.password_autolock_min = std::min<std::uint32_t>(s.password_autolock_min, 120);
  // The flag makes this a single step: once it is set, a "ddg" chosen later is left alone. It must
  // come before the check of allowed engines, whose fallback is "ddg"; the other way round, an
  // unknown engine would end as "google".
  if (!s.search_engine_migrated) {
    // The old default engine becomes the current one, once.
    if (s.search_engine == "ddg") s.search_engine = "google";
    s.search_engine_migrated = true;
  }
  keep_one_of(s.search_engine, {"google", "ddg", "own"}, "ddg");
  s.translate_lang = normalize_lang_code(s.translate_lang);
  // Trimmed into a string of its own before the setting is overwritten. The prefixes are matched
  // with their case, and an address with neither is replaced by empty text.
  std::string rules_url(base::trim(s.adblock_rules_url));
  if (!rules_url.starts_with("http://") && !rules_url.starts_with("https://")) rules_url.clear();
  s.adblock_rules_url = std::move(rules_url);
}

// `repaired` must already have been through the sanitiser, since it fills the settings a theme
// does not carry. A field added to the theme needs a line in both copy lists: missing from the
// first, the theme would take the store's own value; missing from the second, its repaired value
// would be lost.
void normalize_themes(std::vector<settings::ThemeProfile>& themes, const Settings& repaired) {
  std::erase_if(themes, [](const settings::ThemeProfile& t) { return is_blank(t.name); });
  for (settings::ThemeProfile& t : themes) {
    t.name = trimmed_prefix(t.name, kNameChars);
    // The look goes through the same sanitiser as the settings themselves.
    Settings look = repaired;
    look.theme = t.theme;
    look.accent = t.accent;
    look.accent2 = t.accent2;
    look.tab_shape = t.tab_shape;
    look.ui_radius = t.ui_radius;
    look.ui_font = t.ui_font;
    look.ui_opacity = t.ui_opacity;
    look.ui_blur = t.ui_blur;
    look.wallpaper = t.wallpaper;
    settings::sanitize_settings(look);
    t.theme = look.theme;
    t.accent = look.accent;
    t.accent2 = look.accent2;
    t.tab_shape = look.tab_shape;
    t.ui_radius = look.ui_radius;
    t.ui_font = look.ui_font;
    t.ui_opacity = look.ui_opacity;
    t.ui_blur = look.ui_blur;
    t.wallpaper = look.wallpaper;
  }
  sort_and_dedupe(
      themes, [](const settings::ThemeProfile& t) -> const std::string& { return t.name; },
      [](const settings::ThemeProfile& a, const settings::ThemeProfile& b) {
        return base::equals_ignore_ascii_case(a.name, b.name);
      });
}

void normalize_saved_sets(std::vector<SavedSet>& sets) {
  std::erase_if(sets, [](const SavedSet& set) { return is_blank(set.name); });
  for (SavedSet& set : sets) {
    set.name = trimmed_prefix(set.name, kNameChars);
    bound_tabs(set.tabs);
  }
  // Each set travels with its lower-cased name, so the key is worked out once and not at each
  // comparison, and names such as "Work" and "work" sort next to each other.
  std::vector<std::pair<std::string, SavedSet>> keyed;
  keyed.reserve(sets.size());
  // std::move here is only a cast; the set is moved inside emplace_back, after its key has been
  // made from the name.
  for (SavedSet& set : sets) keyed.emplace_back(base::to_lower(set.name), std::move(set));
  sort_and_dedupe(
      keyed, [](const auto& k) -> const std::string& { return k.first; },
      [](const auto& a, const auto& b) { return base::equals_ignore_ascii_case(a.second.name, b.second.name); });
  // Cut after the duplicates are gone, so they use up no room. The list is in key order by now, so
  // the sets kept are the first 100 by name, not the first 100 saved.
  if (keyed.size() > kSavedSetCap) keyed.resize(kSavedSetCap);
  sets.clear();
  for (auto& k : keyed) sets.push_back(std::move(k.second));
}

void normalize_ai_history(std::vector<AiMessage>& messages) {
  std::erase_if(messages, [](const AiMessage& m) {
    return (m.role != "assistant" && m.role != "user") || is_blank(m.content);
  });
  for (AiMessage& m : messages) {
    // Only the length of `kept` is used, since it points into the text being shortened.
    std::string_view kept = base::utf8_prefix(m.content, kAiContentChars);
    if (kept.size() != m.content.size()) m.content.resize(kept.size());
  }
  // A message whose first 24000 characters are all blank is blank once cut.
  std::erase_if(messages, [](const AiMessage& m) { return is_blank(m.content); });
  // Keeps the end of the conversation: of 45 messages the first 5 go. Dropped messages are already
  // out and do not count towards the 40.
  if (messages.size() > kAiMessageCap) {
    messages.erase(messages.begin(), messages.end() - static_cast<std::ptrdiff_t>(kAiMessageCap));
  }
}

}  // namespace

std::string rewrite_legacy_scheme(std::string_view text) {
  if (text.starts_with("fenik://")) return "lumra://" + std::string(text.substr(8));
  if (text.starts_with("fenik:")) return "lumra:" + std::string(text.substr(6));
  if (text.starts_with("tannerwolde://")) return "lumra://" + std::string(text.substr(14));
  return std::string(text);
}

bool is_slashless_token(std::string_view text) {
  return !text.empty() && text.size() <= 255 && text.find('/') == std::string_view::npos && !has_white_space(text);
}

// Entries are turned into hosts before the sort, so two entries that lead to the same host end up
// side by side and one goes. When the list is too long, the first 200 in byte order stay.
void normalize_host_list(std::vector<std::string>& hosts) {
  std::vector<std::string> kept;
  kept.reserve(hosts.size());
  for (const std::string& entry : hosts) {
    if (auto host = base::host_from_input(entry); host && !host->empty()) kept.push_back(std::move(*host));
  }
  std::stable_sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  if (kept.size() > kHostListCap) kept.resize(kHostListCap);
  hosts = std::move(kept);
}

void bound_tabs(std::vector<SessionTab>& tabs) {
  // A tab without a main address goes even if its split half has one.
  std::erase_if(tabs, [](const SessionTab& tab) { return tab.url.empty(); });
  cap_tab_texts(tabs);
  for (SessionTab& tab : tabs) tab.group = trimmed_prefix(tab.group, kGroupChars);
}

void cap_tab_texts(std::vector<SessionTab>& tabs) {
  for (SessionTab& tab : tabs) {
    cut_to(tab.url, kTabUrlChars);
    cut_to(tab.title, kTabTitleChars);
    cut_to(tab.split_url, kTabUrlChars);
    cut_to(tab.split_title, kTabTitleChars);
    auto& nav = tab.nav_history;
    if (nav.size() > kTabNavEntries) {
      // The window of entries that ends at the current one (or starts the
      // list), so back stays possible as far as it is kept.
      const std::size_t pos = std::min<std::uint64_t>(tab.nav_pos, nav.size() - 1);
      const std::size_t start = pos + 1 > kTabNavEntries ? pos + 1 - kTabNavEntries : 0;
      // The tail goes first, while `start` still counts from the front of the full list.
      nav.erase(nav.begin() + static_cast<std::ptrdiff_t>(start + kTabNavEntries), nav.end());
      nav.erase(nav.begin(), nav.begin() + static_cast<std::ptrdiff_t>(start));
      tab.nav_pos = pos - start;
    }
    for (std::string& entry : nav) cut_to(entry, kTabUrlChars);
  }
}

void normalize_store(Store& store) {
  // Only raised, never lowered, so a store with a higher version keeps it.
  if (store.version < 3) store.version = 3;
  rewrite_legacy_schemes(store);
  normalize_site_rules(store.site_rules);
  normalize_workspaces(store);
  store.settings.homepage = normalize_url(store.settings.homepage);
  normalize_profile_colors(store.profile_colors);
  normalize_settings(store.settings);
  // Runs on the settings before the themes do, because normalize_themes copies them as the base of
  // each look.
  settings::sanitize_settings(store.settings);
  normalize_themes(store.themes, store.settings);
  normalize_saved_sets(store.saved_sets);
  bound_tabs(store.session);
  normalize_ai_history(store.ai_history);
}

}  // namespace lumra::storage
