/*
 * Decides which tabs can do without a web view and takes the view away while the record stays in
 * the list. keep_awake_reason names the first obstacle, is_discardable also demands a frozen tab
 * or a fresh probe, and discard_tab moves the views out and resets the fields that described the
 * live page. unload_inactive_tabs collects indexes first and discards afterwards, which works
 * because discard_tab removes no record.
 */
#include "app/tabs/unload.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "app/tabs/retire.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/url.hpp"

namespace lumra::app::tabs {
namespace {

std::string trimmed_lower(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr auto kProbeFresh = std::chrono::seconds(120);

}  // namespace

bool host_in_domain_list(const std::vector<std::string>& list, std::string_view host_in) {
  const std::string host = trimmed_lower(host_in);
  if (host.empty()) return false;
  for (const std::string& raw : list) {
    const std::string entry = trimmed_lower(raw);
    if (entry.empty()) continue;
    if (host == entry) return true;
    // The character before the suffix must be a dot: "a.example.com" lies below "example.com",
    // "myexample.com" does not. The size test comes first so the index cannot wrap below zero.
    if (host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.') return true;
  }
  return false;
}

std::string keep_awake_reason(Tabs& t, std::size_t index) {
  const TabsState& st = t.state;
  // A bad index yields a reason too, so an empty result always means an existing tab.
  if (index >= st.list.size()) return "нет вкладки";
  if (index == st.active) return "активная";
  const Tab& tab = st.list[index];
  const settings::Settings& s = t.host.settings();
  if (tab.is_private) return "инкогнито";
  if (tab.search_query || tab.url.size() < 4 || !tab.url.starts_with("http")) return "не веб-страница";
  if (tab.pinned && s.keep_pinned) return "закреплена";
  if (t.host.is_music_site(tab.url)) return "музыка";
  if (host_in_domain_list(s.ms_exceptions, base::host_of_url(tab.url).value_or(""))) return "всегда активен";
  // An empty optional equals no id, so this holds only while some tab's page is fullscreen.
  if (st.layout.page_fullscreen_tab == tab.id) return "видео на весь экран";
  if (t.host.tab_has_active_download(tab.id)) return "идёт загрузка";
  if (tab.webview && tab.webview->playing_audio()) return "играет звук";
  if (tab.media_playing) return "играет видео";
  if (tab.pip) return "картинка в картинке";
  if (tab.capture_streams != 0) return "камера/микрофон/экран";
  if (tab.form_dirty) return "неотправленный ввод";
  if (tab.typing) return "поле ввода в фокусе";
  if (tab.loading || tab.settling) return "загружается";
  return {};
}

bool is_discardable(Tabs& t, std::size_t index) {
  if (index >= t.state.list.size()) return false;
  const Tab& tab = t.state.list[index];
  if (!tab.webview || tab.url.empty() || tab.url == kNewTabUrl) return false;
  if (!keep_awake_reason(t, index).empty()) return false;
  if (tab.frozen) return true;
  // A tab without a probe time does not qualify; discard_tab clears the time, so a woken tab needs
  // a new probe.
  return tab.probed_at && t.now() - *tab.probed_at < kProbeFresh;
}

bool discard_tab(Tabs& t, std::size_t index) {
  TabsState& st = t.state;
  // next_tab_id starts at 1, so 0 stands for "nothing is active" here.
  const std::uint64_t active_id = has_active(st) ? st.list[st.active].id : 0;
  const std::string reason = keep_awake_reason(t, index);
  if (index >= st.list.size()) return false;
  Tab& tab = st.list[index];
  // A frozen tab may go even with a reason (audio it played when frozen).
  if (tab.id == active_id || (!reason.empty() && !tab.frozen) || !tab.webview) return false;
  retire_webview(t, std::move(tab.webview));
  if (tab.scroll_x > 0 || tab.scroll_y > 0) tab.pending_scroll = std::pair(tab.scroll_x, tab.scroll_y);
  // Copied before the fields are zeroed, because count_discard below needs the old figure.
  const double mem = tab.mem_mb;
  tab.loading = false;
  tab.frozen = false;
  tab.freeze_pending = false;
  tab.webview_pid = 0;
  tab.heap_mb = 0;
  tab.mem_mb = 0;
  tab.probed_at.reset();
  if (tab.right_pane) {
    if (tab.right_pane->webview) retire_webview(t, std::move(tab.right_pane->webview));
    tab.right_pane->webview_pid = 0;
    tab.right_pane->heap_mb = 0;
    tab.right_pane->loading = false;
  }
  t.host.count_discard(mem);
  return true;
}

void unload_inactive_tabs(Tabs& t) {
  const std::uint32_t idle = t.host.settings().idle_minutes;
  // A setting of 0 counts as one minute; otherwise a tab left a moment ago would already be due.
  const auto minutes = std::chrono::minutes(idle == 0 ? 1 : idle);
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < t.state.list.size(); ++i)
    if (is_discardable(t, i) && t.now() - t.state.list[i].activated_at >= minutes) due.push_back(i);
  if (due.empty()) {
    t.host.status_text() = "Нет неактивных вкладок для выгрузки.";
    t.host.push();
    return;
  }
  // Sampled before the first discard, so the later measurement has a baseline.
  const double before = t.host.sample_memory_mb();
  std::size_t count = 0;
  for (auto it = due.rbegin(); it != due.rend(); ++it)
    if (discard_tab(t, *it)) ++count;
  if (count > 0) {
    t.host.measure_freed_memory(before);
    t.host.status_text() = "Выгружено вкладок: " + std::to_string(count) + ". Считаю освобождённую память…";
  }
  t.host.push();
}

}  // namespace lumra::app::tabs
