#pragma once

#include <cstddef>

namespace lumra::userscripts {

// What all loaded scripts may hold together. Every page gets the code of
// every enabled script, so without it a folder of large files made each
// page's process gigabytes and a new tab seconds late. Files are taken in
// list order while they fit; the rest are left out with the files too large
// on their own (ScriptStore::too_large_files), and named.
inline constexpr std::size_t kScriptsTotalMaxBytes = 16'777'216;

}  // namespace lumra::userscripts
