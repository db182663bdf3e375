/*
 * Writes the log and keeps its older copies. A line passes from write_log_line, which drops it
 * while no path is set, to append_log_line, which formats it and then appends it under a mutex to
 * a file opened just for that line. rotate_log works on the path it is given and shifts the
 * numbered copies up by one.
 */
#include "base/log.hpp"

#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "base/once_slot.hpp"
#include "base/time.hpp"

namespace lumra::base {
namespace {

OnceSlot<std::filesystem::path> g_log_path;

// Serialises this process's writers, so a write the system splits into
// pieces still lands whole; other processes rely on O_APPEND alone.
std::mutex g_write_mutex;

std::string format_timestamp(std::chrono::system_clock::time_point now) {
  const UtcDateTime utc = utc_from_unix_seconds(unix_seconds_of(now));
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02u:%02u:%02uZ", static_cast<long long>(utc.year), utc.month,
                utc.day, utc.hour, utc.minute, utc.second);
  return buffer;
}


}  // namespace

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "INFO";
}

std::string format_log_line(LogLevel level, std::string_view text, std::chrono::system_clock::time_point now) {
  std::string line;
  // With a four-digit year the parts around the text take 31 characters: 23 for the bracketed time
  // and its blank, 6 for the padded level and its blank, 2 for the line end.
  line.reserve(text.size() + 32);
  line += '[';
  line += format_timestamp(now);
  line += "] ";
  const std::string_view name = log_level_name(level);
  line += name;
  line.append(name.size() < 5 ? 5 - name.size() : 0, ' ');
  line += ' ';
  line += text;
  line += "\r\n";
  return line;
}

void append_log_line(const std::filesystem::path& file, LogLevel level, std::string_view text) noexcept {
  try {
    const std::string line = format_log_line(level, text, std::chrono::system_clock::now());
    std::lock_guard lock(g_write_mutex);
    // O_APPEND moves each write to the current end, even when another process has added lines.
    // Opening by path each time means that after a rename the next line starts a new file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)write_all(fd, line);
    ::close(fd);
  } catch (...) {
    // Out of memory while building the line: the line is lost, as any other
    // log error.
  }
}

bool set_log_path(std::filesystem::path path) { return g_log_path.set(std::move(path)); }

const std::filesystem::path* log_path() { return g_log_path.get(); }

void reset_log_path_for_testing() { g_log_path.reset_for_testing(); }

void write_log_line(LogLevel level, std::string_view text) noexcept {
  if (const std::filesystem::path* path = g_log_path.get()) append_log_line(*path, level, text);
}

std::filesystem::path numbered_log_path(const std::filesystem::path& log, int n) {
  std::filesystem::path numbered = log;
  // += extends the file name itself; / would start a new path component.
  numbered += "." + std::to_string(n);
  return numbered;
}

void rotate_log(const std::filesystem::path& log) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(log, ec);
  // A missing log ends here through ec, and one of exactly kLogRotateBytes stays.
  if (ec || size <= kLogRotateBytes) return;
  std::filesystem::remove(numbered_log_path(log, kLogCopies), ec);
  // From the top down, 2 to 3 and then 1 to 2, so that a rename does not replace a copy still to
  // be moved.
  for (int n = kLogCopies - 1; n >= 1; --n) {
    std::filesystem::rename(numbered_log_path(log, n), numbered_log_path(log, n + 1), ec);
  }
  std::filesystem::rename(log, numbered_log_path(log, 1), ec);
}

}  // namespace lumra::base
