#include <algorithm>

#include "app/state/list_hashes.hpp"
#include "app/state/object_builder.hpp"
#include "app/state/value_form.hpp"
#include "app/state/view_parts.hpp"
#include "app/tabs/binding/tab_ops.hpp"

namespace lumra::app::state::parts {
namespace {

constexpr std::size_t kClosedShown = 12;
constexpr std::size_t kSetTitles = 4;

// 0 while the tab sleeps: its last renderer is no longer its own.
std::uint64_t pid_of(const Tab& t) { return t.webview ? t.webview_pid : 0; }

nlohmann::json split_of(const Tab& t) {
  if (!t.right_pane) return nullptr;
  const RightPane& p = *t.right_pane;
  // The pane keeps no icon of its own yet.
  return {{"url", p.url}, {"title", p.title}, {"loading", p.loading}, {"favicon", ""},
          {"flipped", t.split_flipped}, {"ratio", plain_f64(t.split_ratio)}};
}

nlohmann::json tab_element(App& app, std::size_t i, const std::string& block, bool discardable) {
  const Tab& t = app.tabs.list[i];
  const bool live = t.webview != nullptr;
  ObjectBuilder o;
  o.add("id", t.id).add("title", t.title).add("url", t.url).add("active", i == app.tabs.active);
  o.add("loading", t.loading).add("pinned", t.pinned).add("incognito", t.is_private).add("muted", t.muted);
  o.add("sleeping", !live).add("frozen", t.frozen).add("wid", live).add("msBlock", block);
  o.add("canDiscard", discardable).add("favicon", t.favicon);
  o.add("scrollY", int_from_f64(t.scroll_y)).add("group", t.group);
  o.add("heap", tenths_f64(t.heap_mb)).add("private", tenths_f64(t.mem_mb));
  o.add("cpu", tenths_f32(t.cpu_percent)).add("pid", pid_of(t)).add("idle", seconds_since(t.activated_at, app.now()) / 60);
  o.add("discardable", discardable).add("split", split_of(t));
  return o.take();
}

nlohmann::json task_row(const Tab& t, const std::string& block, bool discardable) {
  ObjectBuilder o;
  o.add("id", t.id).add("title", t.title.empty() ? t.url : t.title).add("url", t.url).add("pid", pid_of(t));
  o.add("mb", tenths_f64(t.mem_mb)).add("cpu", tenths_f32(t.cpu_percent)).add("sleeping", t.webview == nullptr);
  o.add("frozen", t.frozen).add("block", block).add("canDiscard", discardable);
  return o.take();
}

}  // namespace

void add_tab_lists(App& app, nlohmann::json& vm) {
  nlohmann::json tabs = nlohmann::json::array();
  nlohmann::json tasks = nlohmann::json::array();
  std::uint64_t sleeping = 0;
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i) {
    const std::string block = tabs::keep_awake_reason(app, i);
    const bool discardable = tabs::is_discardable(app, i);
    tabs.push_back(tab_element(app, i, block, discardable));
    tasks.push_back(task_row(app.tabs.list[i], block, discardable));
    if (!app.tabs.list[i].webview) ++sleeping;
  }
  vm["tabs"] = std::move(tabs);
  vm["tasks"] = std::move(tasks);
  vm["sleeping"] = sleeping;

  nlohmann::json closed = nlohmann::json::array();
  const auto& list = app.tabs.closed_tabs;
  for (std::size_t k = 0; k < std::min(list.size(), kClosedShown); ++k) {
    const std::size_t idx = list.size() - 1 - k;
    const auto& c = list[idx];
    closed.push_back({{"idx", idx}, {"title", c.title}, {"url", c.url}, {"incognito", c.is_private}, {"group", c.group}});
  }
  vm["closedTabs"] = std::move(closed);
}

void add_stored_lists(const App& app, nlohmann::json& vm) {
  nlohmann::json spaces = nlohmann::json::array();
  for (const auto& w : app.store.workspaces) {
    const bool active = app.store.workspace_active && *app.store.workspace_active == w.id;
    spaces.push_back({{"id", w.id}, {"name", w.name}, {"icon", w.icon}, {"count", w.tabs.size()}, {"active", active}});
  }
  vm["workspaces"] = std::move(spaces);

  nlohmann::json sets = nlohmann::json::array();
  for (const auto& s : app.store.saved_sets) {
    nlohmann::json titles = nlohmann::json::array();
    for (std::size_t i = 0; i < std::min(s.tabs.size(), kSetTitles); ++i) titles.push_back(s.tabs[i].title);
    sets.push_back({{"name", s.name}, {"count", s.tabs.size()}, {"created", s.created}, {"titles", std::move(titles)}});
  }
  vm["sets"] = std::move(sets);
}

nlohmann::json history_array(const App& app) {
  const auto& h = app.store.history;
  const std::size_t n = std::min(h.size(), kHistoryShown);
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t i = h.size() - n; i < h.size(); ++i) {
    out.push_back(ObjectBuilder().add("url", h[i].url).add("title", h[i].title).add("ts", h[i].ts).take());
  }
  return out;
}

nlohmann::json bookmarks_array(const App& app) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& b : app.store.bookmarks) out.push_back(ObjectBuilder().add("url", b.url).add("title", b.title).take());
  return out;
}

nlohmann::json downloads_array(const App& app) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& d : app.downloads.list) {
    ObjectBuilder o;
    o.add("id", d.id).add("name", d.name).add("url", d.url).add("path", d.path).add("bytes", d.bytes);
    o.add("total", d.total).add("speed", d.speed).add("state", d.state).add("reason", d.reason);
    o.add("created", d.created).add("finished", d.finished);
    out.push_back(o.take());
  }
  return out;
}

}  // namespace lumra::app::state::parts
