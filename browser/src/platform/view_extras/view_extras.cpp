/*
 * Keeps the current view-extras backend in one static slot and supplies the fallback answers.
 * NoExtras implements just the two pure virtual calls; the optional ones use the ViewExtras bodies
 * below, which a real backend also inherits for whatever it does not override.
 */
#include "platform/view_extras/view_extras.hpp"

#include <utility>

namespace lumra::platform {
namespace {

class NoExtras final : public ViewExtras {
 public:
  void attach_requests(WebView&, ViewRequestEvents) override {}
  Status set_view_proxy(WebView&, const ProxySettings&) override {
    return std::unexpected(PlatformError::not_supported("a proxy for one view"));
  }
};

std::unique_ptr<ViewExtras>& slot() {
  static std::unique_ptr<ViewExtras> extras = std::make_unique<NoExtras>();
  return extras;
}

}  // namespace

std::optional<HistoryAbility> ViewExtras::history_ability(WebView&) { return std::nullopt; }
Status ViewExtras::run_editing_command(WebView&, EditingCommand) {
  return std::unexpected(PlatformError::not_supported("editing commands"));
}
Status ViewExtras::open_inspector(WebView&) {
  return std::unexpected(PlatformError::not_supported("developer tools"));
}
Status ViewExtras::show_print_dialog(WebView&) { return std::unexpected(PlatformError::not_supported("printing")); }
void ViewExtras::main_resource_source(WebView&, SourceCallback done) {
  // Runs before the call returns; an empty callback is skipped, since calling an empty
  // std::function throws.
  if (done) done(std::unexpected(std::string("the page source is not available")));
}

ViewExtras& view_extras() { return *slot(); }

std::unique_ptr<ViewExtras> install_view_extras(std::unique_ptr<ViewExtras> extras) {
  if (!extras) extras = std::make_unique<NoExtras>();
  // References taken from view_extras() earlier refer to the returned object and dangle once the
  // caller drops it.
  return std::exchange(slot(), std::move(extras));
}

}  // namespace lumra::platform
