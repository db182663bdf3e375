/*
 * Reduces a list to one 64-bit number, so that a change can be noticed without keeping an old
 * copy. Each function feeds a fresh stream and finishes it once. The order of the fed members is
 * part of the result, and a member that is not fed can change unnoticed.
 */
#include "app/state/list_hashes.hpp"

#include <algorithm>

#include "app/state/list_pages.hpp"
#include "app/state/sip_stream.hpp"

namespace lumra::app::state {

std::uint64_t history_hash(const std::vector<storage::HistoryEntry>& history) {
  SipStream s;
  const std::size_t n = std::min(history.size(), kHistoryShown);
  for (std::size_t k = 0; k < n; ++k) {
    // The newest entry is stored last: with 200 entries this visits 199 down to 50.
    const auto& e = history[history.size() - 1 - k];
    s.text(e.url);
    s.text(e.title);
    s.number(e.ts);
  }
  return s.finish();
}

std::uint64_t bookmarks_hash(const std::vector<storage::Bookmark>& bookmarks) {
  SipStream s;
  s.number(bookmarks.size());
  for (std::size_t k = 0; k < std::min(bookmarks.size(), kBarShown); ++k) {
    const auto& b = bookmarks[k];
    s.text(b.url);
    s.text(b.title);
  }
  return s.finish();
}

std::uint64_t downloads_hash(const std::vector<downloads::DlEntry>& list) {
  SipStream s;
  s.number(list.size());
  for (const auto& d : list) {
    s.number(d.id);
    s.text(d.name);
    s.text(d.url);
    s.text(d.path);
    s.number(d.bytes);
    s.signed_number(d.total);
    s.number(d.speed);
    s.text(d.state);
    s.text(d.reason);
    s.number(d.created);
    s.number(d.finished);
  }
  return s.finish();
}

}  // namespace lumra::app::state
