#pragma once

// The UI page's document with its look chosen from the `ui_style` setting.

#include <string>
#include <string_view>

namespace lumra::app {

// The address the document is shown under.
inline constexpr const char* kUiDocumentUrl = "lumra://ui/";

// "chrome", "firefox", "apple" or "lumra" for anything else (exact,
// case-sensitive); "helium" is "chrome" plus the body class "helium".
[[nodiscard]] std::string ui_preset(std::string_view ui_style);

// The document with every "__UI_PRESET__" replaced by the preset.
[[nodiscard]] std::string ui_document(std::string_view document, std::string_view ui_style);

}  // namespace lumra::app
