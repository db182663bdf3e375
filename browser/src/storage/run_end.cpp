#include "storage/run_end.hpp"

#include <string>
#include <system_error>

#include "base/log.hpp"
#include "storage/guest_dir.hpp"
#include "storage/profile_paths.hpp"
#include "storage/run_marker.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;

void remove_run_marker(const fs::path& dir, std::string_view profile_id) {
  std::error_code ec;
  // remove() reports an absent file as "nothing removed", not as an error.
  fs::remove(dir / kRunMarkerFileName, ec);
  if (ec) {
    log_warn("не удалось удалить маркер запуска профиля " + std::string(profile_id) + ": " + ec.message());
  }
}

void finish_profile_run() {
  const std::string id = current_profile_id();
  remove_run_marker(profile_dir(id), id);
  cleanup_guest_dir();
}

}  // namespace lumra::storage
