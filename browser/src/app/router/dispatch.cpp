/*
 * Takes a JSON message posted by a page, decides whether its sender may ask for that, and passes
 * it to the handler of its "tw" kind. The checks run in a fixed order: an object with a text kind,
 * an internal sender for privileged kinds, the active tab for active-only kinds, and last the
 * secret. Message carries the sender's tab and the results of these checks along to the handlers.
 * Refused rights are logged at a limited rate; other unusable messages are dropped silently.
 */
#include <openssl/crypto.h>

#include <algorithm>
#include <array>

#include "app/router/router_parts.hpp"
#include "app/state/ui_push.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"

namespace lumra::app::router {
namespace parts {

void reject(Message& m, const char* text) {
  const std::uint64_t now = m.app.clock->unix_millis();
  const std::uint64_t last = m.bridge.rejection_warned_ms;
  // A clock that has moved back gives 0 here, where a plain unsigned subtraction would wrap to a
  // huge interval.
  const std::uint64_t since = now > last ? now - last : 0;
  // One time serves every text, so a warning also holds back different ones: after one at 10000
  // ms, a rejection at 11500 is silent and one at 12000 is logged. Zero means nothing has been
  // logged yet.
  if (last != 0 && since < 2000) return;
  m.bridge.rejection_warned_ms = now;
  log_warn(text);
}

// A missing member and one of another type both give an empty string; has_text tells these from a
// text that is really empty.
std::string text_member(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool has_text(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string();
}

void push(App& app, state::BridgeState& bridge) { state::sync_chrome_ui(app, bridge); }

}  // namespace parts

namespace {

using parts::Message;

constexpr std::array<std::string_view, 5> kPrivileged = {"panel", "ready", "search", "shortcuts", "shortcutsReset"};
constexpr std::array<std::string_view, 5> kInput = {"key", "escape", "ctxkey", "pointer", "gesture"};
// The five input kinds and three more that a background tab must not trigger. A new kind needs its
// branch in run_kind as well as its place in these lists.
constexpr std::array<std::string_view, 8> kActiveOnly = {"key",     "escape",  "newtab",   "ctxkey",
                                                          "gesture", "pointer", "proxytab", "fullscreen"};
constexpr std::array<std::string_view, 6> kSecretKinds = {"key", "escape", "pointer", "ctxkey", "gesture", "fullscreen"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, std::string_view kind) {
  return std::find(set.begin(), set.end(), kind) != set.end();
}

// Equal length and bytes, compared in constant time; an empty secret never matches.
bool secret_matches(const App& app, const nlohmann::json& body) {
  const std::string& secret = app.protection.bridge_secret;
  auto it = body.find("secret");
  if (secret.empty() || it == body.end() || !it->is_string()) return false;
  const auto& given = it->get_ref<const std::string&>();
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides.
  return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

// The pointer and index describe the list as it stands now. With no matching id both keep their
// initial values, and the message counts as neither internal nor active.
void find_sender_tab(Message& m) {
  for (std::size_t i = 0; i < m.app.tabs.list.size(); ++i) {
    if (m.app.tabs.list[i].id == m.sender.view_id) {
      m.tab = &m.app.tabs.list[i];
      m.tab_index = i;
      return;
    }
  }
}

void run_kind(Message& m, std::string_view kind) {
  // The hook kinds return before the secret test below, and a hook that is not set drops the
  // message.
  if (kind == "gm") {
    if (m.hooks.gm) m.hooks.gm(m.app, m.sender, m.body);
    return;
  }
  if (kind == "pw" || kind == "userscriptPage") {
    const auto& hook = kind == "pw" ? m.hooks.pw : m.hooks.userscript_page;
    if (hook) hook(m.app, m.sender.view_id, m.body);
    return;
  }
  if (one_of(kSecretKinds, kind) && !m.secret) return reject(m, parts::kNoSecretRejected);
  if (kind == "key") return parts::on_key(m);
  if (kind == "escape") return parts::on_escape(m);
  if (kind == "pointer") return parts::on_pointer(m);
  if (kind == "ctxkey") return parts::on_ctxkey(m);
  if (kind == "gesture") return parts::on_gesture(m);
  if (kind == "fullscreen") return parts::on_fullscreen(m);
  if (kind == "newtab") return parts::on_newtab(m);
  if (kind == "proxytab") return parts::on_proxytab(m);
  if (kind == "search") return parts::on_search(m);
  if (kind == "gonav") return parts::on_gonav(m);
  if (kind == "panel") return parts::on_panel(m);
  if (kind == "ready") return parts::on_ready(m);
  if (kind == "shortcuts") return parts::on_shortcuts(m, false);
  if (kind == "shortcutsReset") return parts::on_shortcuts(m, true);
  if (kind == "allowbad") return parts::on_allowbad(m);
  if (kind == "heap") return parts::on_heap(m);
  if (kind == "msstate") return parts::on_msstate(m);
  if (kind == "streams") return parts::on_streams(m);
  if (kind == "ytad") return parts::on_blocked(m, true);
  // A kind that matches no branch falls through to here and is ignored without a log line.
  if (kind == "blocked") return parts::on_blocked(m, false);
}

}  // namespace

bool is_internal_address(std::string_view sender_url) { return sender_url.starts_with("lumra://"); }

void page_ipc_dispatch(App& app, state::BridgeState& bridge, const RouterHooks& hooks, const PageIpcSender& sender,
                       std::string_view text) {
  auto parsed = json::parse_value(text);
  if (!parsed) return;
  const nlohmann::json& body = *parsed;
  if (!body.is_object()) return;
  const std::string kind = parts::text_member(body, "tw");
  if (!parts::has_text(body, "tw")) return;

  Message m{app, bridge, hooks, sender, body};
  find_sender_tab(m);
  // The sender's own claim is not enough: its tab must still exist and, for a message from the
  // right pane, so must that pane.
  m.internal = sender.internal && m.tab && (!sender.pane || m.tab->right_pane);
  if (!m.internal && one_of(kPrivileged, kind)) return parts::reject(m, parts::kPrivilegedRejected);

  // `active` is checked against the list's size first, so a stale index makes no tab active.
  m.active = m.tab && app.tabs.active < app.tabs.list.size() && m.tab_index == app.tabs.active;
  if (m.active && one_of(kInput, kind)) {
    // Input from one side gives that side the keyboard and with it the
    // address bar, Back, Reload and every other page command.
    const bool right = sender.pane && m.tab->right_pane.has_value();
    // Compared before it is set, so further input on the same side does not push the UI again.
    if (app.tabs.pane_focused != right) {
      app.tabs.pane_focused = right;
      parts::push(app, bridge);
    }
  }
  if (!m.active && one_of(kActiveOnly, kind)) return;
  // Worked out before run_kind, which turns away secret kinds without it.
  m.secret = secret_matches(app, body);
  run_kind(m, kind);
}

}  // namespace lumra::app::router
