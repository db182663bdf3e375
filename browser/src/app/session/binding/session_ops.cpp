#include "app/session/binding/session_ops.hpp"

#include <algorithm>

#include "app/session/session.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/tab_record.hpp"
#include "storage/profile_paths.hpp"
#include "storage/recovery_file.hpp"

namespace lumra::app::session {

void save_session(App& app) {
  tabs::AppTabsHost host(app, app.tabs);
  host.save_session();
}

bool restore_session_at_start(App& app) {
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  return restore_session_at_start(t, app.store);
}

std::size_t keep_rescue(App& app, const std::vector<storage::SessionTab>& crashed, std::uint64_t crashed_active,
                        std::optional<std::uint64_t> workspace) {
  const auto dir = storage::profile_dir(app.profile_id);
  storage::RecoveryFile kept;
  if (auto pending = storage::read_recovery_file(dir)) {
    // Still unanswered from an earlier start: those tabs come first, and
    // this exit's own tabs join them.
    kept = std::move(*pending);
    if (!kept.workspace && !crashed.empty()) kept.workspace = workspace;
    // The blank page that run began with is nothing to bring back.
    std::vector<storage::SessionTab> added = crashed;
    std::erase_if(added, [](const storage::SessionTab& tab) {
      return tab.url == tabs::kNewTabUrl || tab.url == "about:blank";
    });
    kept.tabs = storage::merge_kept_tabs(std::move(kept.tabs), added);
  } else {
    kept = {storage::merge_kept_tabs({}, crashed), crashed_active, crashed.empty() ? std::nullopt : workspace};
    kept.active = std::min<std::uint64_t>(kept.active, kept.tabs.empty() ? 0 : kept.tabs.size() - 1);
  }
  if (kept.tabs.empty()) return 0;
  (void)storage::save_recovery_file(dir, kept);
  const std::size_t count = kept.tabs.size();
  app.rescue = Rescue{std::move(kept.tabs), kept.active, count, true};
  return count;
}

void answer_rescue(App& app) {
  app.rescue = {};
  storage::drop_recovery_file(storage::profile_dir(app.profile_id));
}

void decline_rescue(App& app) {
  const auto kept = storage::read_recovery_file(storage::profile_dir(app.profile_id));
  // A plain id with 0 for "none" (ids start at 1): g++ 12 at -O2 takes the
  // optional's compare for a read of an unset value.
  const std::uint64_t held = kept && kept->workspace ? *kept->workspace : 0;
  answer_rescue(app);
  auto& spaces = app.store.workspaces;
  auto space = std::find_if(spaces.begin(), spaces.end(), [&](const storage::Workspace& w) { return w.id == held; });
  if (held != 0 && app.store.workspace_active == held && space != spaces.end()) {
    app.store.workspace_active.reset();
    app.status = "Вкладки прошлого запуска остались в пространстве «" + space->name + "».";
  }
  save_session(app);
}

}  // namespace lumra::app::session
