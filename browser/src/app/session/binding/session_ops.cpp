#include "app/session/binding/session_ops.hpp"

#include "app/session/session.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"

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

}  // namespace lumra::app::session
