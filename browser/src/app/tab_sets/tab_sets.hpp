#pragma once

// Saved tab sets: a named snapshot of the open tabs, opened later on top of
// the tabs already open and changed only by saving it again under the same
// name. Sets are known by name, compared ignoring the case of Latin letters.

#include <cstdint>
#include <string_view>

#include "app/workspaces/workspaces.hpp"

namespace lumra::app::tab_sets {

using SetContext = workspaces::SpaceContext;

// Stamped with the host clock's Unix seconds.
void save_tab_set(SetContext& ctx, std::string_view name);
void open_saved_set(SetContext& ctx, std::string_view name);
void delete_tab_set(SetContext& ctx, std::string_view name);
void rename_tab_set(SetContext& ctx, std::string_view old_name, std::string_view name);

}  // namespace lumra::app::tab_sets
