#include "app/tabs/memory_saver.hpp"

#include <algorithm>
#include <chrono>

#include "app/events/event_queue.hpp"
#include "app/tabs/retire.hpp"

namespace lumra::app::tabs {

double tab_unload_score(const Tab& tab, base::MonotonicTime now) {
  const double idle_minutes =
      now < tab.activated_at ? 0.0 : std::chrono::duration<double, std::ratio<60>>(now - tab.activated_at).count();
  return tab.mem_mb * 0.5 + idle_minutes;
}

void sort_tabs_by_unload_score(const std::vector<Tab>& list, std::vector<std::size_t>& indices,
                               base::MonotonicTime now) {
  std::vector<std::pair<double, std::size_t>> scored;
  scored.reserve(indices.size());
  for (std::size_t i : indices) scored.emplace_back(tab_unload_score(list[i], now), i);
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = 0; k < scored.size(); ++k) indices[k] = scored[k].second;
}

bool freeze_tab(Tabs& t, std::size_t index) {
  if (index >= t.state.list.size()) return false;
  Tab& tab = t.state.list[index];
  if (!tab.webview || tab.frozen || tab.freeze_pending) return false;
  // A focused field in a suspended page would keep the input method bound to it.
  tab.webview->run_script(kBlurScript, platform::ScriptWorld::isolated);
  (void)tab.webview->set_memory_target(platform::MemoryTarget::low);
  tab.freeze_pending = true;
  const platform::Status asked = tab.webview->suspend();
  if (!asked) {
    tab.freeze_pending = false;
    tab.freeze_note = "заморозка недоступна: " + std::string(asked.error().unsupported()
                                                                   ? "движок не приостанавливает отдельную вкладку"
                                                                   : asked.error().text);
    return false;
  }
  // The engine suspends at once; its answer still goes through the loop so
  // that `freeze_pending` guards it like any late answer.
  (void)send_app_event(t.host.proxy(), FreezeResult{tab.id, true});
  return true;
}

}  // namespace lumra::app::tabs
