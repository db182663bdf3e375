#pragma once

#include "platform/system/erasable_clipboard.hpp"

namespace lumra::platform::system::gtk {

// The CLIPBOARD selection of the default display.
class SelectionClipboard final : public ErasableClipboard {
 public:
  std::optional<std::string> read_text() override;
  bool write_text(const std::string& text) override;
  bool clear() override;
};

}  // namespace lumra::platform::system::gtk
