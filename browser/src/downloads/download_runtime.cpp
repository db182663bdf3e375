/*
 * Keeps the id counter and the table of running downloads, through which the panel's actions reach
 * the engine and new downloads learn which paths are in use.
 */
#include "downloads/download_runtime.hpp"

namespace lumra::downloads {

// A failed exchange reloads current, so the loop ends as soon as the counter is high enough,
// whoever raised it: from 1, raise_to(10) gives 10, and raise_to(5) after that changes nothing.
void DownloadIds::raise_to(std::uint64_t at_least) {
  std::uint64_t current = next_.load();
  while (current < at_least && !next_.compare_exchange_weak(current, at_least)) {
  }
}

void LiveDownloads::insert(std::uint64_t id, LiveDownload download) { ops_.insert_or_assign(id, std::move(download)); }

void LiveDownloads::forget(std::uint64_t id) { ops_.erase(id); }

bool LiveDownloads::control(std::uint64_t id, std::string_view action) {
  auto it = ops_.find(id);
  if (it == ops_.end() || !it->second.control) return false;
  DownloadControl& op = *it->second.control;
  platform::Status done;
  if (action == "pause") done = op.pause();
  else if (action == "resume") done = op.resume();
  else if (action == "cancel") done = op.cancel();
  else return false;
  return done.has_value();
}

bool LiveDownloads::can_pause(std::uint64_t id) const {
  auto it = ops_.find(id);
  return it != ops_.end() && it->second.control && it->second.control->can_pause();
}

bool LiveDownloads::holds_path(const std::filesystem::path& path) const {
  for (const auto& [id, op] : ops_)
    if (op.path == path) return true;
  return false;
}

}  // namespace lumra::downloads
