/*
 * Creates tab and pane web views and passes changed request rules to the engine. setup_tab_webview
 * works in a fixed order: create the hidden view, set its proxy if the route has one, load the
 * first content, then attach request events and page dialogs. An unproxied view gets its content
 * through the creation options instead. publish_request_rules remembers in rules_sent what it last
 * sent and stays silent when nothing differs.
 */
#include "app/tabs/webview_setup.hpp"

#include "adblock/rules/rules_cell.hpp"
#include "base/text.hpp"
#include "platform/view_extras/page_dialogs.hpp"

namespace lumra::app::tabs {
namespace {

enum class First { url, html, blank };

// The address wins over the html, and an empty string counts as absent.
First first_content(const WebviewSetup& s) {
  if (s.url && !s.url->empty()) return First::url;
  if (s.html && !s.html->empty()) return First::html;
  return First::blank;
}

void load_first(platform::WebView& view, const WebviewSetup& s) {
  switch (first_content(s)) {
    case First::url: view.navigate(*s.url); break;
    case First::html: view.load_html(*s.html, kNewTabUrl); break;
    case First::blank: view.navigate("about:blank"); break;
  }
}

}  // namespace

std::expected<std::unique_ptr<platform::WebView>, std::string> setup_tab_webview(const WebviewSetup& s) {
  HandlerContext ctx{s.proxy, s.page_sender, s.cells, s.checks, s.clock, s.view_id, s.is_pane, s.music_proxy,
                     s.is_private};
  platform::WebViewOptions options;
  options.route = s.route.route;
  options.incognito = s.is_private;
  options.bounds = s.bounds;
  options.hidden = true;
  options.scripts = s.init_script;
  options.background = s.background;
  options.devtools = true;
  // A proxied view starts blank: the proxy must be in place before its
  // first request leaves.
  const bool proxied = s.route.proxy.has_value();
  if (!proxied) {
    switch (first_content(s)) {
      case First::url: options.url = *s.url; break;
      case First::html:
        options.html = *s.html;
        options.html_base_url = kNewTabUrl;
        break;
      case First::blank: break;
    }
  }
  auto made = s.parent.create_view(options, make_view_events(ctx));
  if (!made) return std::unexpected(made.error().text);
  // From here the pointer owns the view, so the early return below destroys it instead of leaving
  // it without its proxy.
  std::unique_ptr<platform::WebView> view = std::move(*made);
  platform::ViewExtras& extras = platform::view_extras();
  if (proxied) {
    // Never let a proxied (above all a private) view reach the network directly.
    if (auto set = extras.set_view_proxy(*view, *s.route.proxy); !set)
      return std::unexpected("прокси маршрута не применён: " + set.error().text);
    load_first(*view, s);
  }
  extras.attach_requests(*view, make_request_events(ctx));
  platform::page_dialogs().attach(*view);
  return view;
}

void publish_request_rules(TabsState& state, platform::WebViewHost& host) {
  platform::RequestRules rules;
  (void)adblock::current_rules_cell().read([&](const adblock::Rules& current) {
    for (const auto& h : current.blocked_hosts) {
      // Entries that are blank after trimming are dropped, the others go out trimmed.
      const std::string_view trimmed = base::trim(h);
      if (!trimmed.empty()) rules.blocked_hosts.emplace_back(trimmed);
    }
    for (const auto& p : current.youtube_paths) rules.path_rules.emplace_back(p.host, p.path);
  });
  rules.protection_on = state.cells.protection->load();
  SentRules sent{rules.blocked_hosts, rules.path_rules, rules.protection_on};
  // The first call finds rules_sent empty, which equals nothing, so it always sends. Lists compare
  // in order: the same hosts rearranged count as a change.
  if (state.rules_sent == sent) return;
  host.set_request_rules(rules);
  state.rules_sent = std::move(sent);
}

void set_webview_muted(platform::WebView& view, bool muted) { view.set_muted(muted); }

platform::Rgba rgba_of(std::uint32_t packed) {
  // For 0xff203040 the bytes come out as 0x40, 0x30, 0x20, 0xff: red, green, blue, alpha.
  return {static_cast<std::uint8_t>(packed & 0xff), static_cast<std::uint8_t>((packed >> 8) & 0xff),
          static_cast<std::uint8_t>((packed >> 16) & 0xff), static_cast<std::uint8_t>((packed >> 24) & 0xff)};
}

}  // namespace lumra::app::tabs
