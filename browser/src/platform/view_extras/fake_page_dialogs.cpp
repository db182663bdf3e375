/*
 * Keeps open questions per view id and moves each to the `answers` record when it is answered or
 * its view leaves, calling the listener after the change is in place.
 */
#include "platform/view_extras/fake_page_dialogs.hpp"

#include <algorithm>

namespace lumra::platform::fake {

std::vector<PageDialog> FakePageDialogs::pending(WebView& view) {
  auto it = pending_.find(view.id());
  return it == pending_.end() ? std::vector<PageDialog>{} : it->second;
}

void FakePageDialogs::answer(WebView& view, std::uint64_t serial, const PageDialogAnswer& answer) {
  auto& list = pending_[view.id()];
  auto it = std::find_if(list.begin(), list.end(), [&](const PageDialog& d) { return d.serial == serial; });
  // An unknown or already answered serial leaves no record and no notice.
  if (it == list.end()) return;
  list.erase(it);
  answers.push_back({view.id(), serial, answer});
  changed();
}

std::uint64_t FakePageDialogs::ask(std::uint64_t view_id, PageDialog dialog) {
  dialog.serial = next_serial_++;
  // The serial is used up even when the question is not queued.
  if (!attached.contains(view_id)) return dialog.serial;
  pending_[view_id].push_back(dialog);
  changed();
  return dialog.serial;
}

void FakePageDialogs::leave(std::uint64_t view_id) {
  // Taken out first, so the listener finds no questions left for this view.
  auto gone = std::move(pending_[view_id]);
  pending_.erase(view_id);
  for (const PageDialog& d : gone) answers.push_back({view_id, d.serial, {}});
  if (!gone.empty()) changed();
}

void FakePageDialogs::changed() {
  ++changes;
  if (listener_) listener_();
}

}  // namespace lumra::platform::fake
