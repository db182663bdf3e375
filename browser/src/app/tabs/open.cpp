/*
 * Creates tabs and inserts them into the shared list, either with a live web view or as a sleeping
 * record without one. Duplicating, opening in a group and page popups all go through new_tab_full,
 * which takes an id, builds the record, inserts it, and then activates the tab or just lays out
 * the window. Callers that must change the new tab read the id counter beforehand and look the tab
 * up by that id afterwards.
 */
#include "app/tabs/open.hpp"

#include "app/tabs/activate.hpp"
#include "app/tabs/handlers.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/tab_view.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace lumra::app::tabs {
namespace {

// The activation time is set for background tabs too, so their idle time for the unload score
// counts from creation.
Tab make_record(Tabs& t, std::uint64_t id, const std::string& url, bool internal, bool pinned) {
  Tab tab;
  tab.id = id;
  tab.url = url;
  tab.internal = internal;
  tab.pinned = pinned;
  tab.loading = true;
  tab.settling = true;
  tab.activated_at = t.now();
  return tab;
}

// `active` is an index, so a tab inserted at or before it would shift which tab it means. The
// keeper must therefore be made before the insertion and restored after it.
std::size_t insert_tab(TabsState& st, Tab tab) {
  const ActiveKeeper keeper(st);
  const std::size_t at = insertion_position(st, tab.pinned);
  st.list.insert(st.list.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
  (void)keeper.restore(st);
  return at;
}

// Trimmed and cut to `limit` Unicode scalar values.
std::string trimmed_label(const std::string& text, std::size_t limit) {
  const std::string_view trimmed = base::trim(text);
  std::size_t count = 0, i = 0;
  while (i < trimmed.size() && count < limit) {
    const auto byte = static_cast<unsigned char>(trimmed[i]);
    // The lead byte gives the length of the UTF-8 sequence, so 24 Cyrillic letters take 48 bytes
    // and no character is split. A sequence cut short at the end can carry `i` past the text,
    // hence the min below.
    i += byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    ++count;
  }
  return std::string(trimmed.substr(0, std::min(i, trimmed.size())));
}

}  // namespace

std::optional<std::size_t> new_tab_full(Tabs& t, std::optional<std::string> address, bool activate,
                                        bool via_music_proxy, bool pinned, bool is_private) {
  t.host.trace("tab: new_tab_full enter");
  TabsState& st = t.state;
  const std::uint64_t id = st.next_tab_id++;
  const std::string url = address.value_or(kNewTabUrl);
  const TabPage page = page_for(url);
  const bool internal = page.new_tab_page || url.starts_with("lumra://");
  const bool music_site = !page.new_tab_page && t.host.is_music_site(url);
  t.host.trace("tab: NTP html ready");
  const settings::Settings& settings = t.host.settings();

  if (!is_private && !activate && !music_site && settings.lazy_tabs) {
    Tab tab = make_record(t, id, url, internal, pinned);
    // Nothing loads without a web view. With `loading` off, the relayout below also ends the
    // settling of an ordinary address.
    tab.loading = false;
    const std::size_t at = insert_tab(st, std::move(tab));
    relayout(t);
    t.host.save_session();
    t.host.push();
    return at;
  }
  const bool music = (via_music_proxy || music_site) && !is_private && settings.proxy_on && t.host.music_proxy_ready();
  // The view is made before the list is touched, so a failure leaves the list as it was and uses
  // up just the id.
  auto view = create_tab_view(t, id, is_private, music, page);
  if (!view) {
    log_error("не удалось создать вкладку: " + view.error());
    return std::nullopt;
  }
  (*view)->set_visible(false);
  t.host.trace("tab: webview created");
  Tab tab = make_record(t, id, url, internal, pinned);
  tab.webview_pid = static_cast<std::uint32_t>((*view)->process_id().value_or(0));
  tab.webview = std::move(*view);
  tab.music_proxy = music;
  tab.is_private = is_private;
  // Taken before the insertion: the first tab is activated even when a background tab was asked
  // for.
  const bool first = st.list.empty();
  std::size_t at = insert_tab(st, std::move(tab));
  if (!activate && !first) {
    relayout(t);
  } else {
    activate_tab(t, at);
  }
  t.host.trace("tab: selected");
  t.host.save_session();
  // Looked up again by id, so the result does not rest on the position from before the activation.
  return index_of(st, id);
}

void duplicate_tab(Tabs& t, std::uint64_t id) {
  Tab* source = find_tab(t.state, id);
  if (source == nullptr) return;
  // Copied out first, because inserting the new tab can move the list's elements and leave
  // `source` dangling.
  const std::string url = source->url, group = source->group;
  const bool music = source->music_proxy, is_private = source->is_private;
  const std::uint64_t next = t.state.next_tab_id;
  (void)new_tab_full(t, url, true, music, false, is_private);
  // No tab has this id when the view could not be made, so nothing is grouped then.
  if (Tab* copy = find_tab(t.state, next)) copy->group = group;
  t.host.status_text() = "Вкладка продублирована.";
  t.host.push();
}

void new_tab_in_group(Tabs& t, const std::string& name) {
  const std::string label = trimmed_label(name, 24);
  if (label.empty()) return;
  const std::uint64_t next = t.state.next_tab_id;
  (void)new_tab_full(t, std::string(kNewTabUrl), true, false, false, false);
  if (Tab* tab = find_tab(t.state, next)) tab->group = label;
  // new_tab_full saved the session before the group was set, so it is saved again with the label.
  t.host.save_session();
  t.host.status_text() = "Новая вкладка в группе «" + label + "».";
  t.host.push();
}

void open_popup(Tabs& t, const OpenPopup& event) {
  const std::string address(base::trim(event.url));
  if (address.empty() || base::equals_ignore_ascii_case(address, "about:blank")) return;
  if (!page_may_open(address)) return;
  const settings::Settings& st = t.host.settings();
  // A popup keeps its opener's music route even when its own address is no music site;
  // new_tab_full still drops the route for a private tab or when the proxy is off or not ready.
  const bool music = event.opener_music || (st.proxy_on && t.host.music_proxy_ready() && t.host.is_music_site(address));
  (void)new_tab_full(t, address, true, music, false, event.opener_private);
}

}  // namespace lumra::app::tabs
