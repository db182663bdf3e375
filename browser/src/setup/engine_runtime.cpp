/*
 * Gathers folders where shared libraries are usually found and tests whether one of them holds a
 * given file. The list may name folders that do not exist or repeat some; the test just moves on
 * to the next.
 */
#include "setup/engine_runtime.hpp"

#include <fstream>

namespace lumra::setup {
namespace fs = std::filesystem;

std::vector<fs::path> library_search_dirs(const SetupEnv& env) {
  std::vector<fs::path> dirs;
  if (env.lookup) {
    if (auto value = env.lookup("LD_LIBRARY_PATH")) {
      std::string_view rest = *value;
      while (!rest.empty()) {
        // The last item has no colon; substr then takes the whole rest. Empty items are dropped,
        // so "/a::/b" gives two folders.
        const auto colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        if (!item.empty()) dirs.emplace_back(item);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
      }
    }
  }
  std::error_code ec;
  for (fs::directory_iterator it("/etc/ld.so.conf.d", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".conf") continue;
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line)) {
      // Keeps lines that start with a path, cut at the first blank or '#': "/opt/x # note" gives
      // "/opt/x".
      if (!line.empty() && line[0] == '/') dirs.emplace_back(line.substr(0, line.find_first_of(" \t#")));
    }
  }
  for (const char* dir : {"/lib", "/usr/lib", "/lib64", "/usr/lib64", "/usr/local/lib"}) dirs.emplace_back(dir);
  return dirs;
}

bool engine_library_present(const std::vector<fs::path>& dirs, std::string_view library) {
  for (const auto& dir : dirs) {
    std::error_code ec;
    // Follows symbolic links, so a link to the real library counts.
    if (fs::is_regular_file(dir / library, ec)) return true;
  }
  return false;
}

}  // namespace lumra::setup
