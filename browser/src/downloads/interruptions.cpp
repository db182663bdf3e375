#include "downloads/interruptions.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace lumra::downloads {
namespace {

// Main thread only: the engine's handlers and the list both run there.
std::map<std::uint64_t, std::string>& notes() {
  static std::map<std::uint64_t, std::string> pending;
  return pending;
}

}  // namespace

std::string interrupt_reason_text(const platform::DownloadFailure& failure, const std::filesystem::path& file) {
  using Kind = platform::DownloadFailureKind;
  if (failure.kind == Kind::network) return "связь с сервером прервалась";
  if (failure.kind != Kind::file) return "загрузка остановилась с ошибкой";
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  // What the engine could not write may be gone again, so "full" means next
  // to nothing left, or the engine's own words for it.
  constexpr std::uintmax_t kNearlyFull = 64 * 1024;
  const bool said_full = failure.detail.find(std::strerror(ENOSPC)) != std::string::npos;
  if (said_full || (!ec && space.available < kNearlyFull)) return "на диске не осталось места";
  if (::access(folder.c_str(), W_OK) != 0) return "нет права записи в папку " + folder.string();
  return "не удалось записать файл";
}

void note_interruption(std::uint64_t id, std::string reason) { notes()[id] = std::move(reason); }

std::optional<std::string> take_interruption(std::uint64_t id) {
  auto it = notes().find(id);
  if (it == notes().end()) return std::nullopt;
  std::string reason = std::move(it->second);
  notes().erase(it);
  return reason;
}

}  // namespace lumra::downloads
