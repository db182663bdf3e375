#pragma once

// Records of features whose modules have not landed yet, as the App holds
// them. Each moves to its feature's module when that lands; this header then
// only re-exports it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "downloads/dl_entry.hpp"
#include "platform/web_view.hpp"
#include "userscripts/catalog_pages.hpp"

namespace lumra::app {

// A cell that web-view callbacks read without a lock.
template <class T>
using SharedCell = std::shared_ptr<std::atomic<T>>;

template <class T>
[[nodiscard]] SharedCell<T> make_cell(T value) {
  return std::make_shared<std::atomic<T>>(value);
}

// A map that web-view callbacks read; one lookup or replacement per lock.
template <class K, class V>
struct SharedMap {
  std::mutex mutex;
  std::map<K, V> items;
};

template <class K, class V>
using SharedMapPtr = std::shared_ptr<SharedMap<K, V>>;

// One download of the download panel and of "downloads.json".
using DlEntry = downloads::DlEntry;

// A pending offer to save a password in one tab.
struct SavePrompt {
  std::uint64_t view_id = 0;
  std::string origin{};
  base::MonotonicTime created{};
  std::string username{};
  std::string password{};
  std::string title{};
  std::string kind{"save"};  // "save" or "update"
  std::uint64_t id = 0;      // the entry an update replaces
};

// The one password shown in the clear, for 30 seconds.
struct RevealedPassword {
  std::string text{};
  base::MonotonicTime shown{};
  std::uint64_t entry_id = 0;
};

// A userscript install page and what it has learned so far.
using PendingInstall = userscripts::PendingInstall;

// Memory Saver figures shown by the task-manager panels.
// One engine process that renders no tab (network, GPU, spare web processes).
struct ServiceProcess {
  int pid = 0;
  double mb = 0;  // its private memory, MiB; 0 when it cannot be read
  friend bool operator==(const ServiceProcess&, const ServiceProcess&) = default;
};

struct MemorySaverStats {
  double total_mb = 0;
  double available_mb = 0;
  double free_pct = 0;
  // The browser's own process and every engine process, each counted once.
  double browser_mb = 0;
  std::uint64_t browser_bytes = 0;
  std::uint64_t cpu_time = 0;  // summed user + system time, 100-ns units
  std::uint32_t process_count = 0;
  double browser_cpu = 0;  // percent of all processors over the last interval
  // The engine's processes that render no tab, as last sampled: reading
  // /proc is too slow to repeat on every push.
  std::vector<ServiceProcess> services{};
  base::MonotonicTime sampled{};
  double freed_mb = 0;
  std::uint32_t freeze_minutes = 5;
  std::uint32_t discard_minutes = 30;
  std::uint32_t auto_level = 0;
};

struct UnsafePageView {
  std::uint64_t view_id = 0;
  bool pane = false;
};

}  // namespace lumra::app
