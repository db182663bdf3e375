#pragma once

// The fake backend's page questions: tests ask them for a view id, as a
// page would, and read what the browser answered.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/view_extras/page_dialogs.hpp"

namespace lumra::platform::fake {

class FakePageDialogs final : public PageDialogs {
 public:
  void attach(WebView& view) override { attached.insert(view.id()); }
  void set_listener(std::function<void()> changed) override { listener_ = std::move(changed); }
  std::vector<PageDialog> pending(WebView& view) override;
  void answer(WebView& view, std::uint64_t serial, const PageDialogAnswer& answer) override;

  // The page of view `view_id` asks; returns the serial given. A view that
  // was never attached gets no question (the engine would answer it).
  std::uint64_t ask(std::uint64_t view_id, PageDialog dialog);
  // The view's next load or its end: every question of it ends, "cancel".
  void leave(std::uint64_t view_id);

  std::set<std::uint64_t> attached{};
  // (view id, serial, answer) in order; ends by leave() included.
  struct Answered {
    std::uint64_t view = 0;
    std::uint64_t serial = 0;
    PageDialogAnswer answer{};
  };
  std::vector<Answered> answers{};
  int changes = 0;  // listener calls

 private:
  void changed();
  std::map<std::uint64_t, std::vector<PageDialog>> pending_;
  std::function<void()> listener_;
  std::uint64_t next_serial_ = 1;
};

}  // namespace lumra::platform::fake
