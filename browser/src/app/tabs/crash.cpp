/*
 * Decides what a tab or right pane does after its page process died, and carries it out. The
 * engine's reason becomes a numeric kind, the kind and the time of the last crash give the answer,
 * and the answer sets the loading flag, the title and the status text. Tab and pane each keep
 * their own last crash time, so a crash in one does not count against the other.
 */
#include "app/tabs/crash.hpp"

#include "app/tabs/tab_record.hpp"

namespace lumra::app::tabs {

std::uint32_t process_failure_kind(platform::ProcessFailure failure) {
  switch (failure) {
    case platform::ProcessFailure::out_of_memory:
      return kProcessOutOfMemory;
    case platform::ProcessFailure::terminated:
      return kProcessTerminated;
    case platform::ProcessFailure::crashed:
      break;
  }
  return kProcessCrashed;
}

// The time moves forward on every crash, also when giving up, so the window is measured from the
// latest one. Crashes at 0, 50 and 100 seconds give reload, give up, give up; one at 170 reloads
// again. Exactly 60 seconds apart also reloads. Other failure kinds leave the stored time as it
// was.
CrashAnswer answer_process_failure(std::optional<base::MonotonicTime>& last_crash, std::uint32_t kind,
                                   base::MonotonicTime now) {
  if (kind != kProcessCrashed) return CrashAnswer::give_up;
  const bool again = last_crash && now - *last_crash < kCrashRepeatWindow;
  last_crash = now;
  return again ? CrashAnswer::give_up : CrashAnswer::reload;
}

namespace {

// A process that died before its page committed leaves the engine's history
// on the page before, which a plain reload would bring back: the user asked
// for the one the view was heading to.
void load_again(platform::WebView& view, const std::string& committed, const std::string& heading) {
  // With page A committed and B being loaded, this goes to B; an empty or equal address means a
  // plain reload will do.
  if (!heading.empty() && heading != committed) {
    view.navigate(heading);
  } else {
    view.reload();
  }
}

std::string pane_failed(RightPane& pane, std::uint32_t kind, base::MonotonicTime now, const std::string& heading) {
  const CrashAnswer answer = answer_process_failure(pane.last_crash, kind, now);
  if (answer == CrashAnswer::reload) {
    pane.loading = true;
    if (pane.webview) load_again(*pane.webview, pane.url, heading);
    return "Процесс правой панели упал — перезагружаю её.";
  }
  pane.loading = false;
  pane.title = kPageUnavailableTitle;
  if (kind == kProcessCrashed) return "Процесс правой панели снова упал — панель не перезагружена.";
  return "Процесс страницы правой панели завершился (код " + std::to_string(kind) + ").";
}

std::string tab_failed(Tab& tab, std::uint32_t kind, base::MonotonicTime now, const std::string& heading) {
  const CrashAnswer answer = answer_process_failure(tab.last_crash, kind, now);
  if (answer == CrashAnswer::reload) {
    tab.loading = true;
    if (tab.webview) load_again(*tab.webview, tab.url, heading);
    return "Процесс страницы упал — перезагружаю вкладку.";
  }
  tab.loading = false;
  tab.title = kPageUnavailableTitle;
  if (kind == kProcessCrashed) return "Процесс страницы снова упал — вкладка не перезагружена. Перезагрузи её позже.";
  return "Процесс страницы завершился (код " + std::to_string(kind) + "). Перезагрузи вкладку.";
}

}  // namespace

std::string on_process_failed(Tab* tab, bool pane, std::uint32_t kind, base::MonotonicTime now,
                              const std::string& heading) {
  if (pane) {
    // When the pane is gone the failure is not passed on to the tab, whose own page has not
    // failed.
    if (tab && tab->right_pane) return pane_failed(*tab->right_pane, kind, now, heading);
    if (kind == kProcessCrashed) return "Процесс правой панели упал — перезагружаю её.";
    return "Процесс страницы правой панели завершился (код " + std::to_string(kind) + ").";
  }
  if (tab) return tab_failed(*tab, kind, now, heading);
  // Without a record there is neither a state to change nor an earlier crash to compare with, so
  // the kind alone picks the text.
  if (kind == kProcessCrashed) return "Процесс страницы упал — перезагружаю вкладку.";
  return "Процесс страницы завершился (код " + std::to_string(kind) + "). Перезагрузи вкладку.";
}

}  // namespace lumra::app::tabs
