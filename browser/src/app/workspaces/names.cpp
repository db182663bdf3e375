/*
 * Normalises typed names before they are stored and compares set names without regard to ASCII
 * case.
 */
#include "app/workspaces/names.hpp"

#include "base/text.hpp"

namespace lumra::app::workspaces {

std::optional<std::string> clean_name(std::string_view typed) {
  // Trimming comes first, so leading blanks do not use up the limit.
  const std::string_view name = base::utf8_prefix(base::trim(typed), kNameLimit);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

bool same_set_name(std::string_view a, std::string_view b) { return base::equals_ignore_ascii_case(a, b); }

}  // namespace lumra::app::workspaces
