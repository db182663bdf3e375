/*
 * Assembles the single JSON object the UI page draws from, and rates password strength. Both
 * output forms share one helper, which passes the same object through the group builders in turn.
 * The forms differ only in the long arrays: build_ui_state adds them to the object, while
 * append_ui_state has them written straight into text with the other members. The small lookups at
 * the top give the group builders one shared answer to which tab and page are current.
 */
#include "app/state/view_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/shortcuts/shortcuts.hpp"
#include "app/state/settings_mirrors.hpp"
#include "app/state/view_parts.hpp"
#include "app/tabs/tab_list.hpp"

namespace lumra::app::state {
namespace parts {

// Null when `active` is past the end of the list, which includes an empty list, so callers must
// check before using it.
Tab* active_tab(App& app) {
  return app.tabs.active < app.tabs.list.size() ? &app.tabs.list[app.tabs.active] : nullptr;
}

CurrentPage current_page(App& app) {
  const Tab* t = active_tab(app);
  // The default value has `exists` false, which lets callers tell "no tab" from a tab whose
  // address is empty.
  if (!t) return {};
  // Back and Forward do what the view's own list says, so they are lit as
  // that list is; a side without a view has nowhere to go.
  auto back = [](const auto& view) { return view && view->can_go_back(); };
  auto forward = [](const auto& view) { return view && view->can_go_forward(); };
  // The active tab's right pane is dereferenced unchecked here, so pane_selected must be true only
  // while that tab has one.
  if (tabs::pane_selected(app.tabs)) {
    const RightPane& p = *t->right_pane;
    return {p.url, p.title, p.loading, back(p.webview), forward(p.webview), true};
  }
  return {t->url, t->title, t->loading, back(t->webview), forward(t->webview), true};
}


std::uint64_t seconds_since(base::MonotonicTime since, base::MonotonicTime now) {
  // The difference is cast to an unsigned type, so a `since` in the future would otherwise turn
  // into an enormous number of seconds.
  if (now <= since) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

}  // namespace parts

namespace {

// Every member but the long arrays.
nlohmann::json members_without_long_lists(App& app, const BridgeState& bridge, ListFlags flags) {
  nlohmann::json vm = nlohmann::json::object();
  write_settings_mirrors(app.store.settings, vm);
  parts::add_tab_lists(app, vm);
  parts::add_stored_lists(app, vm);
  parts::add_page_members(app, bridge, vm);
  parts::add_vault_and_tools(app, bridge, vm, flags.vault);
  parts::add_window_and_system(app, bridge, vm);
  if (flags.keys) vm["keys"] = shortcuts::table_combos();
  // A null page pointer leaves the key out altogether, which is not the same as sending an empty
  // list.
  if (flags.bookmark_page) vm["bookmarkPage"] = bookmark_page_json(app.store.bookmarks, *flags.bookmark_page);
  if (flags.history_page) vm["historyPage"] = history_page_json(app.store.history, *flags.history_page);
  if (flags.address_marks) vm["bookmarkMatches"] = bookmark_page_json(app.store.bookmarks, *flags.address_marks);
  return vm;
}

}  // namespace

nlohmann::json build_ui_state(App& app, const BridgeState& bridge, ListFlags flags) {
  nlohmann::json vm = members_without_long_lists(app, bridge, flags);
  parts::add_long_lists(app, flags, vm);
  return vm;
}

void append_ui_state(App& app, const BridgeState& bridge, ListFlags flags, std::string& out) {
  const nlohmann::json rest = members_without_long_lists(app, bridge, flags);
  parts::append_with_long_lists(app, flags, rest, out);
}

namespace {

// Lower-case ASCII, 5 to 9 characters: digit runs and repeats, keyboard
// rows, common words and phrases, words and rows followed by digits.
constexpr std::array<std::string_view, 20> kCommonPasswords = {
    "12345",    "123456",   "111111",   "qwerty",    "abc123",   "dragon",   "monkey",
    "000000",   "1234567",  "letmein",  "welcome",   "password", "12345678", "qwerty12",
    "iloveyou", "sunshine", "football", "baseball",  "123456789", "qwerty123",
};

// The password split into its characters (UTF-8 sequences).
std::vector<std::string_view> characters(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < p.size()) {
    // Bytes of the form 10xxxxxx continue a character, so they join the one before. "é" is C3 A9:
    // A9 & C0 gives 80, and both bytes form one entry.
    std::size_t j = i + 1;
    while (j < p.size() && (static_cast<unsigned char>(p[j]) & 0xC0) == 0x80) ++j;
    out.push_back(p.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

// The checks run from the most specific reason to the general estimate and the first match wins,
// so reordering them changes the text the user sees. "111111" is reported as common, not as a
// repeated character.
PasswordRating rate_password(std::string_view password) {
  // Without this exit, all_of over no characters would be true and an empty password would be
  // called a repeated character.
  if (password.empty()) return {0, "пусто"};
  std::string lowered(password);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (std::find(kCommonPasswords.begin(), kCommonPasswords.end(), lowered) != kCommonPasswords.end()) {
    return {0, "очень распространённый"};
  }
  const auto chars = characters(password);
  if (std::all_of(chars.begin(), chars.end(), [&](std::string_view c) { return c == chars.front(); })) {
    return {0, "один повторяющийся символ"};
  }
  const std::size_t n = chars.size();
  if (n < 8) return {0, "слишком короткий"};
  bool lower = false, upper = false, digit = false, other = false;
  for (std::string_view c : chars) {
    // A character of several bytes becomes '\0' and so falls into `other`, along with punctuation
    // and spaces.
    const char b = c.size() == 1 ? c[0] : '\0';
    if (b >= 'a' && b <= 'z') lower = true;
    else if (b >= 'A' && b <= 'Z') upper = true;
    else if (b >= '0' && b <= '9') digit = true;
    else other = true;
  }
  // Length does not help here: even twenty digits stay at score 1.
  if (digit && !lower && !upper && !other) return {1, "только цифры"};
  const int classes = int(lower) + int(upper) + int(digit) + int(other);
  // Estimated bits are length times log2 of an alphabet chosen by the number of classes. Eight
  // lower-case letters give 8 * 4.70 = 37.6, score 2; eight characters of two classes give 8 *
  // 5.70 = 45.6, score 3; eleven of three classes give 11 * 5.95 = 65.5, score 4.
  const double alphabet = classes <= 1 ? 26 : classes == 2 ? 52 : classes == 3 ? 62 : 95;
  const double bits = static_cast<double>(n) * std::log2(alphabet);
  if (bits < 40) return {2, "средний"};
  if (bits < 60) return {3, "хороший"};
  return {4, "сильный"};
}

}  // namespace lumra::app::state
