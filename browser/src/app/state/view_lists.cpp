/*
 * Builds the list part of the view model. Short lists go straight into a JSON object; the five
 * long ones are described once, in LongLists, and come out either as JSON values or as text merged
 * with the other members. The member functions are templates over the object writer, so both forms
 * carry the same members. Tabs and tasks are written on every build, while bookmarks, downloads
 * and history depend on the caller's flags.
 */
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "app/state/list_hashes.hpp"
#include "app/state/list_pages.hpp"
#include "app/state/object_builder.hpp"
#include "app/state/text_object.hpp"
#include "app/state/value_form.hpp"
#include "app/state/view_parts.hpp"

#include "app/tabs/page_dialogs.hpp"
#include "app/tabs/binding/tab_ops.hpp"

namespace lumra::app::state::parts {
namespace {

constexpr std::size_t kClosedShown = 12;
constexpr std::size_t kSetTitles = 4;

// 0 while the tab sleeps: its last renderer is no longer its own.
std::uint64_t pid_of(const Tab& t) { return t.webview ? t.webview_pid : 0; }

// Why a tab stays awake and whether it may be unloaded: the tab list and
// the task list both show them.
struct TabFacts {
  std::string block;
  bool discardable = false;
};

// Element i belongs to tab i, so the result holds only while the tab list keeps its order and
// length.
std::vector<TabFacts> tab_facts(App& app) {
  std::vector<TabFacts> out;
  out.reserve(app.tabs.list.size());
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i)
    out.push_back({tabs::keep_awake_reason(app, i), tabs::is_discardable(app, i)});
  return out;
}

// Null when the tab has no right pane.
nlohmann::json split_of(const Tab& t) {
  if (!t.right_pane) return nullptr;
  const RightPane& p = *t.right_pane;
  // The pane keeps no icon of its own yet.
  return {{"url", p.url}, {"title", p.title}, {"loading", p.loading}, {"favicon", ""},
          {"flipped", t.split_flipped}, {"ratio", plain_f64(t.split_ratio)}};
}

// Members are added in ascending name order, across the lines too, because TextObject asserts it.
// A new member must go in at its sorted place: "muted" before "pid", "pinned" before "private".
template <class O>
void tab_members(O& o, App& app, std::size_t i, const TabFacts& f) {
  const Tab& t = app.tabs.list[i];
  const bool live = t.webview != nullptr;
  o.add("active", i == app.tabs.active).add("canDiscard", f.discardable).add("cpu", tenths_f32(t.cpu_percent));
  o.add("discardable", f.discardable).add("favicon", t.favicon).add("frozen", t.frozen).add("group", t.group);
  // Seconds since activation divided by 60: the idle time is in minutes.
  o.add("heap", tenths_f64(t.heap_mb)).add("id", t.id).add("idle", seconds_since(t.activated_at, app.now()) / 60);
  o.add("incognito", t.is_private).add("loading", t.loading).add("msBlock", f.block).add("muted", t.muted);
  o.add("pid", pid_of(t)).add("pinned", t.pinned).add("private", tenths_f64(t.mem_mb));
  o.add("scrollY", int_from_f64(t.scroll_y)).add("sleeping", !live).add("split", split_of(t));
  o.add("title", t.title).add("url", t.url).add("wid", live);
}

// Shares the tab's facts with tab_members, so both lists agree on what may be unloaded. A tab
// without a title shows its URL. The name order rule holds here too.
template <class O>
void task_members(O& o, const Tab& t, const TabFacts& f) {
  o.add("block", f.block).add("canDiscard", f.discardable).add("cpu", tenths_f32(t.cpu_percent));
  o.add("frozen", t.frozen).add("id", t.id).add("mb", tenths_f64(t.mem_mb)).add("pid", pid_of(t));
  o.add("sleeping", t.webview == nullptr).add("title", t.title.empty() ? t.url : t.title).add("url", t.url);
}

template <class O>
void history_members(O& o, const storage::HistoryEntry& e) {
  o.add("title", e.title).add("ts", e.ts).add("url", e.url);
}

template <class O>
void bookmark_members(O& o, const storage::Bookmark& b) {
  o.add("title", b.title).add("url", b.url);
}

// Whether a download can pause is not read from its record, so the caller passes it in.
template <class O>
void download_members(O& o, const auto& d, bool can_pause) {
  o.add("bytes", d.bytes).add("canPause", can_pause).add("created", d.created).add("finished", d.finished).add("id", d.id).add("name", d.name);
  o.add("path", d.path).add("reason", d.reason).add("speed", d.speed).add("state", d.state).add("total", d.total);
  o.add("url", d.url);
}

// One array of objects in either form: `each(object, k)` adds the members
// of element k.
template <class Each>
nlohmann::json json_array(std::size_t n, Each each) {
  nlohmann::json out = nlohmann::json::array();
  // Working on the underlying array allows one reservation for all n elements.
  auto& items = out.get_ref<nlohmann::json::array_t&>();
  items.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    ObjectBuilder o;
    each(o, k);
    items.push_back(o.take());
  }
  return out;
}

template <class Each>
void text_array(std::string& out, std::size_t n, Each each) {
  out.push_back('[');
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out.push_back(',');
    // The closing brace comes from the destructor at the end of each pass, so it is in place
    // before the next comma or the final bracket.
    TextObject o(out);
    each(o, k);
  }
  out.push_back(']');
}

// The long arrays, in name order: each one's length and element members.
struct LongLists {
  // Holds a reference to the app and facts indexed by tab, so it serves a single build during
  // which the tabs and history must not change.
  App& app;
  ListFlags flags;
  std::vector<TabFacts> facts;
  std::size_t history_from;

  LongLists(App& a, ListFlags f) : app(a), flags(f), facts(tab_facts(a)) {
    // Start of the tail of the history that is shown. The min keeps the unsigned subtraction from
    // wrapping: with a limit of 100, 250 entries start at 150 and 40 entries start at 0.
    history_from = app.store.history.size() - std::min(app.store.history.size(), kHistoryShown);
  }

  // The position of a name is the index that wanted() and visit() switch on, and the names must
  // ascend for the merge in append_with_long_lists. A new list changes all three places.
  static constexpr std::string_view kNames[] = {"bookmarks", "downloads", "history", "tabs", "tasks"};

  bool wanted(std::size_t which) const {
    return which == 0 ? flags.bookmarks : which == 1 ? flags.downloads : which == 2 ? flags.history : true;
  }

  // Calls `put(length, each)` for the list.
  template <class Put>
  void visit(std::size_t which, Put put) {
    // The length and the element writer are handed over together, and the writer takes any object
    // type, so the caller picks JSON or text.
    switch (which) {
      case 0:
        return put(std::min(app.store.bookmarks.size(), kBarShown), [this](auto& o, std::size_t k) { bookmark_members(o, app.store.bookmarks[k]); });
      case 1:
        return put(app.downloads.list.size(), [this](auto& o, std::size_t k) {
          const auto& d = app.downloads.list[k];
          download_members(o, d, app.downloads.runtime->live.can_pause(d.id));
        });
      case 2:
        return put(app.store.history.size() - history_from,
                   [this](auto& o, std::size_t k) { history_members(o, app.store.history[history_from + k]); });
      case 3:
        return put(app.tabs.list.size(), [this](auto& o, std::size_t k) { tab_members(o, app, k, facts[k]); });
      default:
        return put(app.tabs.list.size(), [this](auto& o, std::size_t k) { task_members(o, app.tabs.list[k], facts[k]); });
    }
  }
};

}  // namespace

namespace {

std::string_view dialog_kind_name(platform::PageDialogKind kind) {
  switch (kind) {
    case platform::PageDialogKind::confirm: return "confirm";
    case platform::PageDialogKind::prompt: return "prompt";
    case platform::PageDialogKind::leave: return "leave";
    case platform::PageDialogKind::login: return "login";
    // Alert leaves the switch and shares the return below, which also covers a value outside the
    // enum.
    case platform::PageDialogKind::alert: break;
  }
  return "alert";
}

// The question the UI page draws over the active tab, or null.
nlohmann::json page_dialog_view(App& app) {
  const auto shown = tabs::shown_page_dialog(app.tabs);
  if (!shown) return nullptr;
  const platform::PageDialog& d = shown->dialog;
  return {{"tab", shown->tab},  {"serial", d.serial}, {"kind", dialog_kind_name(d.kind)}, {"text", d.message},
          {"value", d.value},   {"site", d.site},     {"retry", d.retry},
          {"waiting", shown->waiting}};
}

}  // namespace

// Adds the members that come from the tabs: the count of tabs without a web view, the recently
// closed ones and the open page dialog.
void add_tab_lists(App& app, nlohmann::json& vm) {
  std::uint64_t sleeping = 0;
  for (const Tab& t : app.tabs.list)
    if (!t.webview) ++sleeping;
  vm["sleeping"] = sleeping;

  nlohmann::json closed = nlohmann::json::array();
  const auto& list = app.tabs.closed_tabs;
  for (std::size_t k = 0; k < std::min(list.size(), kClosedShown); ++k) {
    // Walks back from the end of the list, and idx stays the position in the full list, not in the
    // shown part. With 20 closed tabs the rows carry idx 19 down to 8.
    const std::size_t idx = list.size() - 1 - k;
    const auto& c = list[idx];
    closed.push_back({{"idx", idx}, {"title", c.title}, {"url", c.url}, {"incognito", c.is_private}, {"group", c.group}});
  }
  vm["closedTabs"] = std::move(closed);
  vm["pageDialog"] = page_dialog_view(app);
}

void add_stored_lists(const App& app, nlohmann::json& vm) {
  nlohmann::json spaces = nlohmann::json::array();
  for (const auto& w : app.store.workspaces) {
    // With no active workspace set, none is marked active.
    const bool active = app.store.workspace_active && *app.store.workspace_active == w.id;
    spaces.push_back({{"id", w.id}, {"name", w.name}, {"icon", w.icon}, {"count", w.tabs.size()}, {"active", active}});
  }
  vm["workspaces"] = std::move(spaces);
  vm["bookmarkCount"] = app.store.bookmarks.size();
  vm["historyCount"] = app.store.history.size();

  nlohmann::json sets = nlohmann::json::array();
  for (const auto& s : app.store.saved_sets) {
    nlohmann::json titles = nlohmann::json::array();
    // Only the first few titles travel, while "count" still gives the full number of tabs in the
    // set.
    for (std::size_t i = 0; i < std::min(s.tabs.size(), kSetTitles); ++i) titles.push_back(s.tabs[i].title);
    sets.push_back({{"name", s.name}, {"count", s.tabs.size()}, {"created", s.created}, {"titles", std::move(titles)}});
  }
  vm["sets"] = std::move(sets);
}

// The JSON form. A list that is not wanted is left out altogether rather than sent empty, so its
// absence can be told from a list with no elements.
void add_long_lists(App& app, ListFlags flags, nlohmann::json& vm) {
  LongLists lists(app, flags);
  for (std::size_t which = 0; which < std::size(LongLists::kNames); ++which) {
    if (!lists.wanted(which)) continue;
    lists.visit(which, [&](std::size_t n, auto each) { vm[std::string(LongLists::kNames[which])] = json_array(n, each); });
  }
}

// The text form: merges the long lists into the members of `rest` in one pass over both sorted
// sequences, appending to `out`. `rest` must be a JSON object, since get_ref throws otherwise, and
// must not already hold a wanted long list, or that name would appear twice.
void append_with_long_lists(App& app, ListFlags flags, const nlohmann::json& rest, std::string& out) {
  LongLists lists(app, flags);
  const auto write_list = [&](std::size_t which) {
    json::append_escaped(out, LongLists::kNames[which]);
    out.push_back(':');
    lists.visit(which, [&](std::size_t n, auto each) { text_array(out, n, each); });
  };
  out.push_back('{');
  bool first = true;
  std::size_t next = 0;  // the first long list not written yet
  // The long lists go in between the other members at their places in name order.
  const auto lists_before = [&](std::optional<std::string_view> name) {
    // Writes the lists whose names sort before `name`, or all that remain when there is none.
    // "bookmarkCount" sorts before "bookmarks", so that list waits until a later key such as
    // "closedTabs" arrives. A list that is not wanted is passed over without a comma.
    for (; next < std::size(LongLists::kNames) && (!name || LongLists::kNames[next] < *name); ++next) {
      if (!lists.wanted(next)) continue;
      // Both loops share `first`, so the comma is right whichever kind of member opens the object.
      if (!first) out.push_back(',');
      first = false;
      write_list(next);
    }
  };
  for (const auto& [name, value] : rest.get_ref<const nlohmann::json::object_t&>()) {
    lists_before(name);
    if (!first) out.push_back(',');
    first = false;
    json::append_escaped(out, name);
    out.push_back(':');
    json::append_compact(out, value);
  }
  // Writes the lists that sort after the last key; with an empty `rest` that is every wanted list.
  lists_before(std::nullopt);
  out.push_back('}');
}

}  // namespace lumra::app::state::parts
