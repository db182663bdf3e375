/*
 * Holds the current page-dialog backend in one static slot and swaps it on request, falling back
 * to a do-nothing backend that ignores attachments and answers and lists no pending questions.
 */
#include "platform/view_extras/page_dialogs.hpp"

#include <utility>

namespace lumra::platform {
namespace {

class NoPageDialogs final : public PageDialogs {
 public:
  void attach(WebView&) override {}
  void set_listener(std::function<void()>) override {}
  std::vector<PageDialog> pending(WebView&) override { return {}; }
  void answer(WebView&, std::uint64_t, const PageDialogAnswer&) override {}
};

std::unique_ptr<PageDialogs>& slot() {
  static std::unique_ptr<PageDialogs> dialogs = std::make_unique<NoPageDialogs>();
  return dialogs;
}

}  // namespace

PageDialogs& page_dialogs() { return *slot(); }

std::unique_ptr<PageDialogs> install_page_dialogs(std::unique_ptr<PageDialogs> dialogs) {
  // Null must not reach the slot, because page_dialogs() dereferences it without a test.
  if (!dialogs) dialogs = std::make_unique<NoPageDialogs>();
  return std::exchange(slot(), std::move(dialogs));
}

}  // namespace lumra::platform
