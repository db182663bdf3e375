#pragma once

// The new-tab page: its template filled from the look's settings and the
// quick sites, and the kept copy the App hands out until something it was
// made from changes.

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"
#include "storage/records.hpp"

namespace lumra::app {
struct App;
}

namespace lumra::app::newtab {

// What one page is made from.
struct NtpInputs {
  const settings::Settings& settings;
  const std::vector<storage::Shortcut>& shortcuts;  // empty: the defaults
  bool energy_low = false;  // energy saver on, on battery, below its threshold
  bool winter = false;      // today is inside the winter window
};

// The nine quick sites of a profile that has none of its own.
[[nodiscard]] const std::vector<storage::Shortcut>& default_shortcuts();

// The quick sites as a compact JSON array for the page's script: every "<"
// and both line separators written as \u escapes, so no title or address
// can end the script element or break the script's text.
[[nodiscard]] std::string shortcuts_json(const std::vector<storage::Shortcut>& shortcuts);

// The template with every placeholder replaced, in the fixed order.
[[nodiscard]] std::string fill_ntp_page(std::string_view page_template, const NtpInputs& inputs);

// The page for the App's settings now. The kept copy is returned while the
// settings and quick sites are unchanged (a change drops it) and today is
// on the same side of the winter window as when it was made.
[[nodiscard]] std::string build_ntp_html(App& app);

}  // namespace lumra::app::newtab
