#include "app/bookmark_cmds/bookmark_cmds.hpp"

#include <algorithm>
#include <iterator>

#include "storage/bookmarks.hpp"

namespace lumra::app::bookmark_cmds {
namespace {

void report(BookmarkHost& host, const storage::DbStatus& status) {
  if (status) host.set_status(*status);
}

std::vector<storage::Bookmark>::iterator find_url(std::vector<storage::Bookmark>& list, std::string_view url) {
  return std::find_if(list.begin(), list.end(), [&](const storage::Bookmark& b) { return b.url == url; });
}

}  // namespace

void toggle_active_bookmark(BookmarkHost& host) {
  const std::optional<ActivePage> page = host.active_page();
  if (!page) return;
  const storage::BookmarkToggle toggle = storage::toggle_bookmark_in(host.store(), page->url, page->title);
  if (!toggle.changed) return;
  report(host, toggle.status);
  host.save();
  host.push();
}

void delete_bookmark(BookmarkHost& host, const std::optional<std::string>& url) {
  if (url) {
    std::erase_if(host.store().bookmarks, [&](const storage::Bookmark& b) { return b.url == *url; });
    report(host, storage::delete_bookmark_db(*url));
    host.save();
  }
  host.push();
}

void edit_bookmark(BookmarkHost& host, std::string_view url, std::string_view new_url, std::string_view title) {
  auto& list = host.store().bookmarks;
  auto entry = find_url(list, url);
  if (!url.empty() && !new_url.empty() && entry != list.end()) {
    entry->url = std::string(new_url);
    entry->title = std::string(title);
    // A rename keeps its row, and so its place (`added`) after a restart; a
    // new address is a new row at the end.
    storage::DbStatus status;
    if (new_url != url) status = storage::delete_bookmark_db(url);
    if (!status) status = storage::add_bookmark_db(new_url, title);
    report(host, status);
    host.save();
  }
  host.push();
}

void reorder_bookmark(BookmarkHost& host, std::string_view from, std::string_view to) {
  auto& list = host.store().bookmarks;
  const auto f = find_url(list, from);
  const auto t = find_url(list, to);
  if (!from.empty() && !to.empty() && from != to && f != list.end() && t != list.end()) {
    const auto fi = std::distance(list.begin(), f);
    auto ti = std::distance(list.begin(), t);
    storage::Bookmark moved = std::move(*f);
    list.erase(f);
    if (fi < ti) --ti;
    list.insert(list.begin() + ti, std::move(moved));
    report(host, storage::rewrite_bookmarks_db(list));
    host.save();
  }
  host.push();
}

}  // namespace lumra::app::bookmark_cmds
