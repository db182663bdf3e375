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

ViewExtras& view_extras() { return *slot(); }

std::unique_ptr<ViewExtras> install_view_extras(std::unique_ptr<ViewExtras> extras) {
  if (!extras) extras = std::make_unique<NoExtras>();
  return std::exchange(slot(), std::move(extras));
}

}  // namespace lumra::platform
