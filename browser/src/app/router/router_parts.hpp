#pragma once

// What the kind handlers of the router share. Internal to the router.

#include <nlohmann/json.hpp>

#include "app/router/page_router.hpp"

namespace lumra::app::router::parts {

inline constexpr const char* kPrivilegedRejected = "page IPC: привилегированное сообщение от веб-страницы отклонено";
inline constexpr const char* kNoSecretRejected = "page IPC: действие без секрета моста отклонено";
inline constexpr const char* kNewtabRejected = "page IPC: newtab без секрета моста отклонён";
inline constexpr const char* kNewtabAddressRejected = "page IPC: newtab веб-страницы не на http(s)-адрес отклонён";
inline constexpr const char* kAllowbadRejected = "page IPC: allowbad без страницы предупреждения отклонён";

// One message on its way through the router.
struct Message {
  App& app;
  state::BridgeState& bridge;
  const RouterHooks& hooks;
  const PageIpcSender& sender;
  const nlohmann::json& body;
  Tab* tab = nullptr;  // the sender's tab, when it still exists
  std::size_t tab_index = 0;
  bool internal = false;
  bool active = false;
  bool secret = false;
};

// The WARN line, at most one per 2000 ms for all rejection texts together.
void reject(Message& m, const char* text);

[[nodiscard]] std::string text_member(const nlohmann::json& body, const char* name);
[[nodiscard]] bool has_text(const nlohmann::json& body, const char* name);
void push(App& app, state::BridgeState& bridge);
// A small PNG data address, or "" (no icon).
[[nodiscard]] bool is_icon_data(std::string_view icon);

// The kinds, each after the tests of its row.
void on_key(Message& m);
void on_escape(Message& m);
void on_pointer(Message& m);
void on_ctxkey(Message& m);
void on_gesture(Message& m);
// Shared by the page's report and the view's own right-button drag.
void run_gesture(App& app, state::BridgeState& bridge, Tab* tab, bool pane, std::string_view action);
void on_fullscreen(Message& m);
void on_newtab(Message& m);
void on_proxytab(Message& m);
void on_search(Message& m);
void on_gonav(Message& m);
void on_panel(Message& m);
void on_ready(Message& m);
void on_shortcuts(Message& m, bool reset);
void on_allowbad(Message& m);
void on_heap(Message& m);
void on_msstate(Message& m);
// "streams": the main page's count of live camera, microphone and screen
// streams, sent by the page whenever it changes.
void on_streams(Message& m);
void on_blocked(Message& m, bool youtube_ad);

// Whether the message carries the warning page's nonce for this sender.
[[nodiscard]] bool from_warning_page(const Message& m);

}  // namespace lumra::app::router::parts
