/*
 * Handles page messages that search, navigate, open panels, report readiness, edit the quick sites
 * or lift a site warning. Each handler reads its fields from the message body, changes App or
 * bridge state, and then usually calls push. on_gonav and on_allowbad both rest on the one warning
 * record in the bridge; on_allowbad clears it, so a second answer with the same nonce fails.
 */
#include "app/router/router_parts.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/state/zoom_background.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "search/address_input.hpp"

namespace lumra::app::router::parts {
namespace {

// Counts entries looked at, not entries kept: with 14 items and two bad ones among the first 12,
// ten are kept and the last two are never read.
constexpr std::size_t kShortcutsExamined = 12;

// A missing or non-array `items` yields an empty list, which on_shortcuts stores like any other.
std::vector<storage::Shortcut> kept_shortcuts(const nlohmann::json& body) {
  std::vector<storage::Shortcut> kept;
  auto items = body.find("items");
  if (items == body.end() || !items->is_array()) return kept;
  for (std::size_t i = 0; i < std::min(items->size(), kShortcutsExamined); ++i) {
    const auto& item = (*items)[i];
    if (!item.is_object()) continue;
    const std::string url(base::trim(text_member(item, "url")));
    std::string title(base::trim(text_member(item, "title")));
    if (url != "#music" && !url.starts_with("http://") && !url.starts_with("https://")) continue;
    if (title.empty()) title = url;
    kept.push_back({std::move(title), url});
  }
  return kept;
}

}  // namespace

void on_search(Message& m) {
  if (!has_text(m.body, "q")) return;
  const std::string q = text_member(m.body, "q");
  if (base::trim(q).empty()) return;
  // What is an address and how it is completed is the address bar's one rule.
  const search::AddressTarget target = search::normalize_address(m.app.store.settings.homepage, q);
  // The pane gets an address either way, since its search text is turned into one. From the main
  // page, an address opens a new tab that inherits privacy, while search text goes to the hook
  // with the sender's own tab index.
  if (m.sender.pane) {
    chrome::navigate_right_pane(m.app, target.is_search() ? search::pane_search_address(target.text) : target.text);
  } else if (!target.is_search()) {
    (void)tabs::new_tab_full(m.app, target.text, true, false, false, m.tab != nullptr && m.tab->is_private);
  } else if (m.hooks.show_search_page) {
    m.hooks.show_search_page(m.app, m.tab_index, target.text);
  }
}

void on_gonav(Message& m) {
  if (!m.internal && !from_warning_page(m)) return;
  if (!has_text(m.body, "url")) return;
  const std::string url = text_member(m.body, "url");
  m.sender.pane ? chrome::navigate_right_pane(m.app, url) : chrome::navigate_address(m.app, url);
  push(m.app, m.bridge);
}

void on_panel(Message& m) {
  if (!has_text(m.body, "name")) return;
  const std::string name = text_member(m.body, "name");
  if (name == "monitor") tabs::sample_process_metrics(m.app);
  m.app.ui.open_panel = name;
  tabs::relayout(m.app);
  push(m.app, m.bridge);
}

void on_ready(Message& m) {
  // Returns early for a pane: the first-frame trace and the tab's own settling flag belong to the
  // main page.
  if (m.sender.pane) {
    if (m.tab && m.tab->right_pane) m.tab->right_pane->settling = false;
    tabs::relayout(m.app);
    push(m.app, m.bridge);
    return;
  }
  if (!m.bridge.first_frame_logged) {
    m.bridge.first_frame_logged = true;
    base::startup_trace(m.app.trace, "content: first frame ready tab " + std::to_string(m.sender.view_id));
  }
  if (!m.tab) return;
  m.tab->settling = false;
  if (m.active) {
    tabs::relayout(m.app);
    push(m.app, m.bridge);
  } else if (m.tab->webview) {
    // A page opened in the background stays hidden and light until shown.
    m.tab->webview->set_visible(false);
    (void)m.tab->webview->set_memory_target(platform::MemoryTarget::low);
  }
}

void on_shortcuts(Message& m, bool reset) {
  m.app.store.shortcuts = reset ? std::vector<storage::Shortcut>{} : kept_shortcuts(m.body);
  profile_store::save_store(m.app.store);
  state::apply_window_background(m.app, m.bridge);
  m.app.status = reset ? "Быстрые сайты сброшены." : "Быстрые сайты сохранены.";
  push(m.app, m.bridge);
}

void on_allowbad(Message& m) {
  if (!from_warning_page(m)) return reject(m, kAllowbadRejected);
  const std::string url = text_member(m.body, "url");
  // The page supplies this URL, so its host is matched against the recorded one: a warning for
  // a.example lets a.example through but rejects b.example. The empty test matters because
  // registration stores an empty host when the diverted address has none.
  const auto host = base::host_of_url(url);
  // Only the address that was diverted may pass: its host, nothing else.
  if (!host || host->empty() || *host != m.bridge.warning->host) return reject(m, kAllowbadRejected);
  const bool pane = m.sender.pane;
  m.bridge.warning.reset();
  m.app.protection.unsafe_page_view.reset();
  // Listed before navigating, so a check made during the load already finds the host.
  m.bridge.allowed_hosts->add(*host);
  pane ? chrome::navigate_right_pane(m.app, url) : chrome::navigate_address(m.app, url);
  push(m.app, m.bridge);
}

}  // namespace lumra::app::router::parts
