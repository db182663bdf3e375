/*
 * Fills the chosen look into the UI page's HTML by plain text replacement; the preset's name goes
 * in first, and "helium" then adds its body class.
 */
#include "app/ui_document.hpp"

namespace lumra::app {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Goes on after the inserted text, so a replacement is never searched again. `from` must not be
  // empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string ui_preset(std::string_view ui_style) {
  if (ui_style == "chrome" || ui_style == "helium") return "chrome";
  if (ui_style == "firefox") return "firefox";
  if (ui_style == "apple") return "apple";
  return "lumra";
}

std::string ui_document(std::string_view document, std::string_view ui_style) {
  std::string out(document);
  replace_all(out, "__UI_PRESET__", ui_preset(ui_style));
  // Has to follow the preset's replacement, because the searched tag already contains "chrome".
  if (ui_style == "helium") {
    replace_all(out, R"(<body data-ui-preset="chrome">)", R"(<body data-ui-preset="chrome" class="helium">)");
  }
  return out;
}

}  // namespace lumra::app
