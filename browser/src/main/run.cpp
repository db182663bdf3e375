#include "main/run.hpp"

#include "base/log.hpp"
#include "storage/guest_dir.hpp"

namespace lumra::entry {

int run(const std::string& profile_id, const base::EnvConfig& /*env*/) {
  log_info("профиль " + profile_id + ": окно браузера в этой сборке ещё не подключено, выход");
  storage::cleanup_guest_dir();
  return 0;
}

}  // namespace lumra::entry
