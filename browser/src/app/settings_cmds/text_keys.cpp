/*
 * Reads the "set" keys whose values are text: fixed choices, trimmed strings, colours, month-day
 * dates and keys with side effects. apply_text_key looks in the two tables first, then tries the
 * colour and date keys, and these share one step mask that is run at the end. Anything else goes
 * to apply_effect_key, which calls the host itself and so bypasses the mask. Its false travels
 * back through apply_member_key as the sign of an unknown key.
 */
#include "app/settings_cmds/text_keys.hpp"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings_cmds/key_rows.hpp"
#include "app/settings_cmds/value_rules.hpp"
#include "base/text.hpp"
#include "settings/sanitize.hpp"
#include "storage/normalize_inputs.hpp"

namespace lumra::app::settings_cmds {
namespace {

using settings::Settings;

// The fallback is a real choice too, and is left out of the accepted list: the theme "dark"
// matches neither "light" nor "amoled" and is stored through the fallback. The same path turns an
// unknown name into "dark".
struct ChoiceRow {
  std::string_view key;
  std::string Settings::*member;
  std::vector<std::string_view> accepted;
  std::string_view fallback;
  unsigned steps;
};

const std::vector<ChoiceRow>& choice_rows() {
  static const std::vector<ChoiceRow> rows = {
      {"theme", &Settings::theme, {"light", "amoled"}, "dark", kColours},
      {"uiFont", &Settings::ui_font, {"arial", "system", "georgia", "consolas"}, "segoe", kNoSteps},
      {"uiStyle", &Settings::ui_style, {"apple", "firefox", "chrome", "helium"}, "lumra", kRelayout | kColours},
      {"tabShape", &Settings::tab_shape, {"pill", "square"}, "rounded", kNoSteps},
      {"wallpaper",
       &Settings::wallpaper,
       {"grid", "dots", "soft", "lumra", "solid", "paper", "dunes", "waves", "space", "aurora", "chrome", "sunset",
        "forest", "shapes", "firefox", "gradient", "mountains"},
       "none",
       kColours},
      {"newtabSearchStyle", &Settings::newtab_search_style, {"firefox", "lumra"}, "chrome", kColours},
      {"treePos", &Settings::tree_pos, {"left"}, "right", kColours},
      {"treeColors", &Settings::tree_colors, {"warm", "cold"}, "multi", kColours},
      {"particlesDir", &Settings::particles_dir, {"up", "down"}, "auto", kColours},
      {"particlesColorMode", &Settings::particles_color_mode, {"theme", "single", "rainbow"}, "auto", kColours},
      {"userscriptsUpdateMode", &Settings::userscripts_update_mode, {"off", "auto"}, "ask", kNoSteps},
  };
  return rows;
}

struct TrimmedRow {
  std::string_view key;
  std::string Settings::*member;
};

constexpr TrimmedRow kTrimmedRows[] = {
    {"aiEndpoint", &Settings::ai_endpoint},
    {"aiModelCustom", &Settings::ai_model_custom},
    {"syncFolder", &Settings::sync_folder},
};

std::string lower_trimmed(const nlohmann::json& value) {
  return base::to_ascii_lower(read_trimmed(value).value_or(""));
}

// "auto" or a colour, after trimming and lower-casing; else `fallback`.
std::string auto_or_colour(const nlohmann::json& value, bool allow_auto, std::string_view fallback) {
  // The text is lower-cased before the test, so "AUTO" is accepted where auto is allowed. Where it
  // is not, "auto" is read as a colour like any other text.
  const std::string t = lower_trimmed(value);
  if (allow_auto && t == "auto") return t;
  return read_colour(t).value_or(std::string(fallback));
}

bool apply_colour_key(Settings& s, std::string_view key, const nlohmann::json& value, unsigned& steps) {
  if (key == "accent" || key == "accent2") {
    std::string& member = key == "accent" ? s.accent : s.accent2;
    // Unlike the particle and plow colours, an unreadable accent keeps the old value. The window
    // colours are refreshed either way.
    if (auto c = read_colour(read_text(value).value_or(""))) member = *c;
    steps = kColours;
  } else if (key == "particlesColor") {
    s.particles_color = auto_or_colour(value, true, "auto");
    steps = kColours;
  } else if (key == "plowColor") {
    s.plow_color = auto_or_colour(value, true, "auto");
    steps = kPush;
  } else if (key == "particlesNewyearColor") {
    s.particles_newyear_color = auto_or_colour(value, false, "#ff5f6d");
    steps = kColours;
  } else if (key == "winterStart" || key == "winterEnd") {
    const auto text = read_text(value);
    // Returning true marks the key as handled, so a bad date is not passed on to apply_effect_key
    // as if the key were unknown.
    if (!text || !settings::parse_month_day(*text)) return true;  // kept, and no extra steps
    (key == "winterStart" ? s.winter_start : s.winter_end) = *text;
    steps = kColours | kPush;
  } else {
    return false;
  }
  return true;
}

void apply_memory_saver_mode(SettingsHost& host, const nlohmann::json& value) {
  Settings& s = host.store().settings;
  s.memory_saver_mode =
      read_choice(value, {"off", "max", "auto", "custom", "moderate", "balanced"}, "balanced");
  // A reference to the stored member, so the tests below see the mode after the fallback was
  // applied and not the raw input.
  const std::string& mode = s.memory_saver_mode;
  s.memory_saver = mode != "off";
  // Three modes bring their own pair of thresholds, in minutes. The modes off, auto and custom
  // leave the stored pair alone, so switching from max to custom starts from 2 and 10.
  if (mode == "max") s.freeze_minutes = 2, s.discard_minutes = 10;
  if (mode == "moderate") s.freeze_minutes = 10, s.discard_minutes = 60;
  if (mode == "balanced") s.freeze_minutes = 5, s.discard_minutes = 30;
  host.memory_saver_due();
  if (mode == "off") {
    host.set_status("Memory Saver выключен.");
  } else if (mode == "auto") {
    host.set_status("Memory Saver: Авто — по свободной памяти и числу вкладок.");
  } else if (mode == "custom") {
    host.set_status("Memory Saver: свои пороги.");
  } else {
    host.set_status("Memory Saver: режим «" + mode + "».");
  }
}

// Keys whose rows do more than store one member.
bool apply_effect_key(SettingsHost& host, std::string_view key, const nlohmann::json& value) {
  Settings& s = host.store().settings;
  if (key == "searchEngine") {
    // Two different fallbacks: a value that is not a string selects "google", while a string
    // outside the list selects "ddg".
    if (!value.is_string()) {
      s.search_engine = "google";
    } else {
      s.search_engine = read_choice(value, {"google", "own"}, "ddg");
    }
    s.search_engine_migrated = true;
    host.drop_new_tab_cache();
    host.set_status("Поисковик сохранён.");
  } else if (key == "particlesType") {
    s.particles_type = read_choice(value,
                                   {"snow", "rain", "dust", "stars", "leaves", "sakura", "sparks", "firefly",
                                    "bubbles", "newyear", "confetti"},
                                   "stars");
    // Choosing a type also switches particles on and clears the separate snow flag.
    s.snow = false;
    s.particles = true;
    // This goes one way: picking another type later does not turn particles_newyear_pages off
    // again.
    if (s.particles_type == "newyear") s.particles_newyear_pages = true;
    host.window_colours();
  } else if (key == "minimizeMode") {
    s.minimize_mode = read_choice(value, {"save", "max"}, "instant");
    host.rearm_minimize();
  } else if (key == "downloadStyle") {
    s.download_style = read_choice(value, {"bubble"}, "panel");
    // The order of the operands matters: the bubble is closed only when the panel style was
    // chosen, and the layout is redone only if a bubble was really showing.
    if (s.download_style == "panel" && host.close_download_bubble()) host.relayout();
    host.set_status(s.download_style == "bubble" ? "Стиль загрузок: Chrome — панель внизу окна."
                                                 : "Стиль загрузок: Firefox — боковая панель.");
  } else if (key == "memorySaverMode" || key == "msMode") {
    apply_memory_saver_mode(host, value);
  } else if (key == "windowMode") {
    s.window_mode = read_choice(value, {"maximized", "fullscreen"}, "normal");
    host.apply_window_mode();
  } else if (key == "homepage") {
    s.homepage = storage::normalize_url(read_text(value).value_or(""));
    host.set_status("Стартовая страница сохранена.");
  } else if (key == "adblockRulesUrl") {
    const std::string t = read_trimmed(value).value_or("");
    // The conditional applies to both prefix tests together, since || binds tighter than ?:. Text
    // that starts with neither prefix is stored as an empty string, and the status is the same in
    // both cases.
    s.adblock_rules_url = t.starts_with("https://") || t.starts_with("http://") ? t : std::string();
    host.set_status("Источник правил сохранён.");
  } else if (key == "aiKey") {
    settings::set_ai_key(s, read_trimmed(value).value_or(""));
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool apply_text_key(SettingsHost& host, std::string_view key, const nlohmann::json& value) {
  Settings& s = host.store().settings;
  unsigned steps = kNoSteps;
  // Both searches run before either result is used. Calling choice_rows() repeatedly is sound
  // because it returns the same static vector, so the iterators can be compared.
  auto choice = std::find_if(choice_rows().begin(), choice_rows().end(), [&](const auto& r) { return r.key == key; });
  auto trimmed = std::find_if(std::begin(kTrimmedRows), std::end(kTrimmedRows), [&](const auto& r) { return r.key == key; });
  if (choice != choice_rows().end()) {
    s.*(choice->member) = read_choice(value, choice->accepted, choice->fallback);
    steps = choice->steps;
  } else if (trimmed != std::end(kTrimmedRows)) {
    // A value that cannot be read as text clears the member instead of keeping the old one.
    s.*(trimmed->member) = read_trimmed(value).value_or("");
  } else if (!apply_colour_key(s, key, value, steps)) {
    return apply_effect_key(host, key, value);
  }
  run_steps(host, steps);
  return true;
}

}  // namespace lumra::app::settings_cmds
