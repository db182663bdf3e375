#include "storage/session_file.hpp"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "storage/profile_paths.hpp"
#include "storage/store.hpp"

namespace lumra::storage {

namespace fs = std::filesystem;

namespace {

base::AtomicWriteOptions unflushed() {
  base::AtomicWriteOptions options;
  options.flush = false;
  return options;
}

}  // namespace

const json::Record<SessionFile>& json_record(json::Tag<SessionFile>) {
  static const json::Record<SessionFile> record{"SessionFile", {
      json::field("tabs", &SessionFile::tabs),
      json::field<json::UsizeCodec>("active", &SessionFile::active),
  }};
  return record;
}

std::string session_file_text(const std::vector<SessionTab>& tabs, std::uint64_t active) {
  json::Writer writer(json::Style::compact);
  writer.begin_object();
  writer.key("tabs");
  write_session_tabs(writer, tabs);
  writer.key("active");
  writer.u64(active);
  writer.end_object();
  return writer.take();
}

std::expected<void, std::string> save_session_file_in(const fs::path& dir, std::string_view profile_id,
                                                      const std::vector<SessionTab>& tabs,
                                                      std::uint64_t active) {
  const std::string text = session_file_text(tabs, active);
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows in the write below
  auto written = base::write_file_atomic(dir / kSessionFileName, text, unflushed());
  if (!written) {
    log_error("не удалось сохранить сессию профиля " + std::string(profile_id) + ": " + written.error());
  }
  return written;
}

void save_session_file(std::string_view profile_id, const std::vector<SessionTab>& tabs, std::uint64_t active) {
  (void)save_session_file_in(profile_dir(profile_id), profile_id, tabs, active);
}

std::optional<SessionFile> read_session_file(const fs::path& dir, std::string_view profile_id) {
  auto bytes = base::read_file(dir / kSessionFileName);
  if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;  // unreadable: no session, silently
  auto file = json::parse<SessionFile>(*bytes);
  if (!file) {
    log_error("session.json профиля " + std::string(profile_id) + " повреждён: " + file.error());
    return std::nullopt;
  }
  std::erase_if(file->tabs, [](const SessionTab& tab) { return tab.url.empty(); });
  if (file->tabs.empty()) return std::nullopt;
  file->active = std::min<std::uint64_t>(file->active, file->tabs.size() - 1);
  return std::move(*file);
}

bool take_session_at_load(Store& store, const fs::path& dir, std::string_view profile_id) {
  if (auto file = read_session_file(dir, profile_id)) {
    store.session = std::move(file->tabs);
    store.session_active = file->active;
    return true;
  }
  if (!store.session.empty()) (void)save_session_file_in(dir, profile_id, store.session, store.session_active);
  return false;
}

}  // namespace lumra::storage
