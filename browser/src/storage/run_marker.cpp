/*
 * Keeps one small JSON record per profile folder and uses it to tell a new run about an earlier
 * one. mark_run_started drives the file: it reads the old record, writes the given one to the same
 * path, then logs and returns what it found. Reading comes first because the write replaces the
 * old record. Failures to read and to write are both tolerated, so neither stops the caller.
 */
#include "storage/run_marker.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/time.hpp"

namespace lumra::storage {

namespace fs = std::filesystem;

namespace {

base::AtomicWriteOptions unflushed() {
  base::AtomicWriteOptions options;
  // The write still goes through a temporary file and a rename, but a power cut soon after may
  // lose the newest marker.
  options.flush = false;
  return options;
}

}  // namespace

const json::Record<RunMarker>& json_record(json::Tag<RunMarker>) {
  static const json::Record<RunMarker> record{"RunMarker", {
      json::field("pid", &RunMarker::pid, {.required = true}),
      json::field("started", &RunMarker::started, {.required = true}),
      json::field("version", &RunMarker::version, {.required = true}),
  }};
  return record;
}

RunMarker current_run_marker() {
  // The cast from the signed pid loses nothing, since getpid returns a positive number.
  return RunMarker{static_cast<std::uint32_t>(::getpid()), base::unix_seconds(), std::string(kRunMarkerVersion)};
}

std::string run_marker_text(const RunMarker& marker) { return json::to_text(marker, json::Style::compact); }

std::optional<RunMarker> read_run_marker(const fs::path& dir) {
  auto bytes = base::read_file(dir / kRunMarkerFileName, base::kSmallFileMaxBytes);
  if (!bytes) return std::nullopt;
  auto marker = json::parse<RunMarker>(*bytes);
  if (!marker) return std::nullopt;
  return std::move(*marker);
}

std::expected<void, std::string> write_run_marker(const fs::path& dir, const RunMarker& marker) {
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows in the write below
  return base::write_file_atomic(dir / kRunMarkerFileName, run_marker_text(marker), unflushed());
}

std::optional<RunMarker> mark_run_started(const fs::path& dir, std::string_view profile_id,
                                          const RunMarker& marker) {
  auto previous = read_run_marker(dir);
  if (auto written = write_run_marker(dir, marker); !written) {
    log_warn("не удалось записать маркер запуска профиля " + (dir / kRunMarkerFileName).string() + ": " +
             written.error());
  }
  // Logged even when the write above failed: `previous` was read before it and does not depend on
  // it.
  if (previous) {
    log_warn("найден маркер незавершённого запуска профиля " + std::string(profile_id) + ": pid " +
             std::to_string(previous->pid) + ", версия " + previous->version);
  }
  return previous;
}

}  // namespace lumra::storage
