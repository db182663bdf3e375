#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumra::base {

// The browser's one plain-text log: "lumra.log" in the "logs" folder of the
// data directory (or of the guest folder). Every line is appended at once
// with one open, one write and one close, so the log is complete up to a
// crash and lines of threads and processes never mix.
enum class LogLevel { Info, Warn, Error };

// "INFO", "WARN" or "ERROR".
[[nodiscard]] std::string_view log_level_name(LogLevel level);

// One line: "[{}] {:5} {}\r\n" with the UTC time "YYYY-MM-DD HH:MM:SSZ"
// (instants before 1970 count as 1970-01-01 00:00:00Z), the level padded to
// five characters and the text unchanged.
[[nodiscard]] std::string format_log_line(LogLevel level, std::string_view text,
                                          std::chrono::system_clock::time_point now);

// Appends one line to the given file, creating it (mode 0600) when missing.
// Errors are swallowed: the line is lost and the next call tries again.
void append_log_line(const std::filesystem::path& file, LogLevel level, std::string_view text) noexcept;

// LOG_PATH, the process's log file: set once by the entry (a second set is
// ignored and returns false); until then every line is dropped.
bool set_log_path(std::filesystem::path path);
[[nodiscard]] const std::filesystem::path* log_path();
void reset_log_path_for_testing();

// Appends one line to LOG_PATH; does nothing while it is unset. Callable
// from any thread; never throws.
void write_log_line(LogLevel level, std::string_view text) noexcept;
inline void log_info(std::string_view text) noexcept { write_log_line(LogLevel::Info, text); }
inline void log_warn(std::string_view text) noexcept { write_log_line(LogLevel::Warn, text); }
inline void log_error(std::string_view text) noexcept { write_log_line(LogLevel::Error, text); }

// The log path with "." and n appended: lumra.log.1 (newest) .. lumra.log.3.
[[nodiscard]] std::filesystem::path numbered_log_path(const std::filesystem::path& log, int n);

// A log larger than this many bytes is rotated at start.
inline constexpr std::uintmax_t kLogRotateBytes = 1'000'000;
inline constexpr int kLogCopies = 3;

// Start-up rotation: when the file is larger than kLogRotateBytes, copy 3 is
// deleted, 2 becomes 3, 1 becomes 2 and the log becomes 1. Every step is
// tried whatever the previous one did; errors are ignored.
void rotate_log(const std::filesystem::path& log);

}  // namespace lumra::base

// Every module writes to the log, so its writing calls are also reachable
// from the enclosing namespace.
namespace lumra {
using base::log_error;
using base::log_info;
using base::log_warn;
using base::LogLevel;
using base::write_log_line;
}  // namespace lumra
