/*
 * Turns the text files of a proc folder into figures on memory, processor time, parentage and
 * program names. A file is read whole into a string first, then parsed: "Key: value kB" files go
 * through a map of fields, the stat file through its own splitter. The process tree rests on the
 * parent ids that the stat reader yields, and process usage joins the private bytes with the ticks
 * from that same reader. Nothing is kept between calls, so two figures may describe slightly
 * different moments.
 */
#include "platform/system/proc_reader.hpp"

#include <charconv>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "base/text.hpp"

namespace lumra::platform::system {

namespace {

// Reads until the stream ends instead of asking for the size, because files in /proc report a size
// of 0. An empty file gives an empty string, not nullopt.
std::optional<std::string> slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Takes the leading digits and ignores what follows, so "12kB" gives 12. A leading blank or sign,
// no digits at all, or a value beyond 64 bits gives nullopt.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing the maximum tests for overflow before it happens; the check on `a` keeps that
  // division from being by zero.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// "Key:   1234 kB" lines of meminfo, smaps_rollup and status, in kB.
std::map<std::string, std::uint64_t, std::less<>> read_kb_fields(const std::filesystem::path& file) {
  std::map<std::string, std::uint64_t, std::less<>> fields;
  auto text = slurp(file);
  if (!text) return fields;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view rest = base::trim_ascii(std::string_view(line).substr(colon + 1));
    // "MemTotal:   2048 kB" is stored as MemTotal = 2048. Lines whose value is not a number are
    // skipped, and the first of two equal keys wins.
    if (auto value = parse_u64(rest.substr(0, rest.find(' ')))) fields.emplace(line.substr(0, colon), *value);
  }
  return fields;
}

// A missing key counts as 0, so a caller that must tell absent from zero asks contains() first.
std::uint64_t field_bytes(const std::map<std::string, std::uint64_t, std::less<>>& fields, std::string_view key) {
  auto found = fields.find(key);
  return found == fields.end() ? 0 : saturating_mul(found->second, 1024);
}

std::optional<int> pid_of(const std::string& name) {
  int pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole name must be digits: "self" and "12a" are refused.
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::optional<MemoryStatus> read_meminfo(const std::filesystem::path& proc_root) {
  auto fields = read_kb_fields(proc_root / "meminfo");
  if (!fields.contains("MemTotal")) return std::nullopt;
  MemoryStatus status{.total_bytes = field_bytes(fields, "MemTotal"), .available_bytes = 0};
  if (fields.contains("MemAvailable")) {
    status.available_bytes = field_bytes(fields, "MemAvailable");
  } else {  // kernels before 3.14
    status.available_bytes =
        field_bytes(fields, "MemFree") + field_bytes(fields, "Buffers") + field_bytes(fields, "Cached");
  }
  return status;
}

std::optional<ProcStat> read_proc_stat(const std::filesystem::path& proc_root, int pid) {
  auto text = slurp(proc_root / std::to_string(pid) / "stat");
  if (!text) return std::nullopt;
  // The command name in parentheses may itself hold blanks and ")".
  std::size_t close = text->rfind(')');
  // Searching from the end finds the parenthesis that closes the name: in "7 (a) b) S 1" the
  // fields start at "S".
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text->substr(close + 1));
  std::vector<std::string> fields;
  std::string field;
  while (rest >> field && fields.size() < 13) fields.push_back(field);
  if (fields.size() < 13) return std::nullopt;
  // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt,
  // cminflt, majflt, cmajflt, utime, stime.
  auto ppid = parse_u64(fields[1]);
  // Indexes count from the state field as 0, so 11 and 12 are the file's 14th and 15th fields.
  auto user = parse_u64(fields[11]);
  auto system = parse_u64(fields[12]);
  if (!ppid || !user || !system) return std::nullopt;
  return ProcStat{static_cast<int>(*ppid), *user, *system};
}

std::uint64_t read_private_bytes(const std::filesystem::path& proc_root, int pid) {
  auto folder = proc_root / std::to_string(pid);
  auto rollup = read_kb_fields(folder / "smaps_rollup");
  // One of the two keys is enough, even with value 0; the status file is read only when the rollup
  // yields neither.
  if (rollup.contains("Private_Clean") || rollup.contains("Private_Dirty")) {
    return field_bytes(rollup, "Private_Clean") + field_bytes(rollup, "Private_Dirty");
  }
  return field_bytes(read_kb_fields(folder / "status"), "RssAnon");
}

ProcessUsage read_process_usage(const std::filesystem::path& proc_root, int pid, long ticks_per_second) {
  ProcessUsage usage{.private_bytes = read_private_bytes(proc_root, pid), .cpu_time = 0};
  auto stat = read_proc_stat(proc_root, pid);
  if (stat && ticks_per_second > 0) {
    // 128 bits hold the sum and the product without wrapping. Multiplying before dividing keeps
    // fractions of a second: 150 + 55 ticks at 100 per second give 20,500,000 units, or 2.05 s.
    auto ticks = static_cast<unsigned __int128>(stat->user_ticks) + stat->system_ticks;
    auto units = ticks * 10'000'000u / static_cast<unsigned>(ticks_per_second);
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    usage.cpu_time = units > kMax ? kMax : static_cast<std::uint64_t>(units);
  }
  return usage;
}

std::vector<int> read_process_tree(const std::filesystem::path& proc_root, int root_pid) {
  std::multimap<int, int> children;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop, and the result is the
  // root alone.
  for (const auto& entry : std::filesystem::directory_iterator(proc_root, error)) {
    auto pid = pid_of(entry.path().filename().native());
    if (!pid) continue;
    // A process may end between the listing and this read; it is then left out.
    if (auto stat = read_proc_stat(proc_root, *pid)) children.emplace(stat->ppid, *pid);
  }
  std::vector<int> tree{root_pid};
  std::set<int> seen{root_pid};
  // Walks by index because push_back may move the vector's storage. `tree` serves as both the work
  // queue and the result.
  for (std::size_t next = 0; next < tree.size(); ++next) {
    auto [first, last] = children.equal_range(tree[next]);
    for (auto it = first; it != last; ++it) {
      // The parent ids are read one after another, so reused ids could form a loop; `seen` keeps
      // the walk finite.
      if (seen.insert(it->second).second) tree.push_back(it->second);
    }
  }
  return tree;
}

std::string read_image_name(const std::filesystem::path& proc_root, int pid) {
  auto folder = proc_root / std::to_string(pid);
  std::error_code error;
  std::string name = std::filesystem::read_symlink(folder / "exe", error).filename().native();
  // A program replaced on disk while running reads back with this suffix.
  constexpr std::string_view kDeleted = " (deleted)";
  if (!error && name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
  // The exe link cannot be read for kernel threads, for instance. The comm file ends in a newline,
  // hence the trim.
  if (error || name.empty()) {
    auto comm = slurp(folder / "comm");
    name = comm ? std::string(base::trim_ascii(*comm)) : std::string();
  }
  return base::to_ascii_lower(name);
}

}  // namespace lumra::platform::system
