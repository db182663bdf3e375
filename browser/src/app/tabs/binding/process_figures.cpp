/*
 * Fills the memory, CPU and power figures that the App keeps for the browser and its tabs. CPU use
 * is a difference between two samples: every sample stores the process times and its moment, and
 * the next one divides the growth by the time passed. The web view process ids come from the tab
 * records, so refresh_webview_pid has to run when a view's process changes. Without a system
 * figures source, process sampling only moves the timestamp and system memory is read from
 * /proc/meminfo.
 */
#include "app/tabs/binding/process_figures.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/tabs/binding/tab_ops.hpp"

namespace lumra::app::tabs {
namespace {

constexpr double kMiB = 1048576.0;
// Process times are kept in 100-nanosecond units.
constexpr double kTicksPerSecond = 1e7;

// Compares before adding, since the unsigned sum would wrap around.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Share of all processors that `used` ticks took over `interval` ticks,
// capped at 100 and kept to one decimal.
double cpu_share(std::uint64_t used, double interval, unsigned processors) {
  // Half a second of processor time in one second on 4 processors is 5000000 / 10000000 * 100 / 4
  // = 12.5. The interval must be above zero, which the callers check; a processor count of 0 is
  // taken as 1.
  const double share = std::min(100.0, static_cast<double>(used) / interval * 100.0 / std::max(1u, processors));
  return std::round(share * 10.0) / 10.0;
}

std::uint32_t pid_of(const platform::WebView* view) {
  if (!view) return 0;
  const auto pid = view->process_id();
  return pid && *pid > 0 ? static_cast<std::uint32_t>(*pid) : 0;
}

}  // namespace

void sample_process_metrics(App& app) {
  auto& stats = app.tabs.memory_stats;
  const base::MonotonicTime now = app.now();
  auto* figures = app.system.figures.get();
  if (!figures) {
    stats.sampled = now;
    return;
  }
  // Our own process first, then the engine's; a process listed twice counts once.
  std::vector<int> pids;
  for (int pid : figures->process_tree())
    if (pid > 0 && std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
  std::uint64_t bytes = 0, time = 0;
  std::uint32_t count = 0;
  const int own = figures->own_pid();
  stats.services.clear();
  for (int pid : pids) {
    const auto usage = figures->process_usage(pid);
    // Only the tabs' main pages are compared, so the process of a right pane is listed among the
    // services unless it also renders a main page.
    const bool renders_tab = std::any_of(app.tabs.list.begin(), app.tabs.list.end(),
                                         [&](const Tab& t) { return t.webview_pid == static_cast<std::uint32_t>(pid); });
    if (pid != own && !renders_tab) stats.services.push_back({pid, static_cast<double>(usage.private_bytes) / kMiB});
    // A process with neither memory nor time is left out of the count, though it may already stand
    // among the services.
    if (usage.private_bytes == 0 && usage.cpu_time == 0) continue;
    bytes = add_saturating(bytes, usage.private_bytes);
    time = add_saturating(time, usage.cpu_time);
    ++count;
  }
  // Becomes 0 when the clock has not moved on, which the checks below read as no share to compute.
  const double interval =
      now > stats.sampled ? std::chrono::duration<double>(now - stats.sampled).count() * kTicksPerSecond : 0.0;
  const unsigned processors = figures->logical_processors();
  if (time != 0) {
    // The sum can shrink when a process ends; the check then gives 0 instead of letting the
    // unsigned subtraction wrap.
    stats.browser_cpu = interval > 0 && time > stats.cpu_time ? cpu_share(time - stats.cpu_time, interval, processors) : 0;
  }
  stats.browser_mb = static_cast<double>(bytes) / kMiB;
  stats.browser_bytes = bytes;
  stats.cpu_time = time;
  stats.process_count = count;
  stats.sampled = now;

  for (Tab& tab : app.tabs.list) {
    // Clearing cpu_time as well makes the next view of this tab start without the old process's
    // baseline.
    if (tab.webview_pid == 0 || !tab.webview) {
      tab.mem_mb = 0;
      tab.cpu_percent = 0;
      tab.cpu_time = 0;
      continue;
    }
    // Tabs that share a process each show that process's whole figures, so the tab values need not
    // add up to the browser total.
    const auto usage = figures->process_usage(static_cast<int>(tab.webview_pid));
    tab.mem_mb = static_cast<double>(usage.private_bytes) / kMiB;
    // The first reading has no baseline and a restarted process may report less time than before;
    // both show 0 for one sample.
    const bool measurable = interval > 0 && tab.cpu_time != 0 && usage.cpu_time > tab.cpu_time;
    tab.cpu_percent = measurable ? static_cast<float>(cpu_share(usage.cpu_time - tab.cpu_time, interval, processors)) : 0.0f;
    tab.cpu_time = usage.cpu_time;
  }
}

void sample_system_status(App& app) {
  auto& stats = app.tabs.memory_stats;
  auto* figures = app.system.figures.get();
  if (!figures) {
    // These values are in kB: MemTotal 8388608 and MemAvailable 2097152 give 8192 MB, 2048 MB and
    // 25 percent free. If the file cannot be read, all three figures are 0.
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    double total_kb = 0, avail_kb = 0;
    while (std::getline(meminfo, line)) {
      std::istringstream in(line);
      std::string key;
      double value = 0;
      in >> key >> value;
      if (key == "MemTotal:") total_kb = value;
      if (key == "MemAvailable:") avail_kb = value;
    }
    stats.total_mb = total_kb / 1024.0;
    stats.available_mb = avail_kb / 1024.0;
    stats.free_pct = total_kb > 0 ? avail_kb / total_kb * 100.0 : 0;
    app.tabs.on_ac = 2;
    return;
  }
  const auto memory = figures->memory();
  stats.total_mb = memory ? static_cast<double>(memory->total_bytes) / kMiB : 0;
  stats.available_mb = memory ? static_cast<double>(memory->available_bytes) / kMiB : 0;
  stats.free_pct = stats.total_mb > 0 ? stats.available_mb / stats.total_mb * 100.0 : 0;
  const auto power = figures->power();
  app.tabs.on_ac = static_cast<std::uint8_t>(power.source);
  app.tabs.battery_percent = power.battery_percent.value_or(0);
  // Overrides the reported source: without a battery percentage on_ac takes the same value as
  // without system figures, and the 0 stored above is not a reading.
  if (!power.battery_percent) app.tabs.on_ac = 2;
}

void sample_page_memory(App& app) {
  auto* figures = app.system.figures.get();
  // The live check keeps a process id left over from a discarded view from being measured.
  auto megabytes = [&](std::uint32_t pid, bool live) {
    if (!figures || pid == 0 || !live) return 0.0;
    return static_cast<double>(figures->process_usage(static_cast<int>(pid)).private_bytes) / kMiB;
  };
  for (Tab& tab : app.tabs.list) {
    tab.heap_mb = megabytes(tab.webview_pid, tab.webview != nullptr);
    if (tab.right_pane)
      tab.right_pane->heap_mb = megabytes(tab.right_pane->webview_pid, tab.right_pane->webview != nullptr);
  }
}

void refresh_webview_pid(App& app, std::uint64_t view_id, bool pane) {
  // The tab may be gone by now, in which case nothing is updated; a view without a usable process
  // id stores 0.
  Tab* tab = find_tab(app, view_id);
  if (!tab) return;
  if (pane) {
    if (tab->right_pane) tab->right_pane->webview_pid = pid_of(tab->right_pane->webview.get());
    return;
  }
  tab->webview_pid = pid_of(tab->webview.get());
}

}  // namespace lumra::app::tabs
