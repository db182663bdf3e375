#include "app/settings_cmds/binding/later_features.hpp"

#include "base/log.hpp"

namespace lumra::app::settings_cmds::later {

// The rules download is not built yet: the switch is kept, and the user is
// told that no check runs.
void start_rules_check(App& app) {
  log_info("проверка правил блокировки ещё не поддерживается");
  app.status = "Пока недоступно: обновление правил";
}

}  // namespace lumra::app::settings_cmds::later
