/*
 * Changes, saves and exchanges the browser's look through a LooksHost, which gives access to the
 * store, the dialogs and the window. The commands that change the look on screen edit the settings
 * first, then recolour and lay out the window, then save and report. Those that touch just the
 * list of saved looks skip the window steps. Theme files are read and parsed in full before the
 * store is touched, so a bad file leaves it as it was.
 */
#include "app/looks/look_commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/json_reason.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "settings/looks.hpp"
#include "settings/sanitize.hpp"

namespace lumra::app::looks {
namespace {

namespace fs = std::filesystem;
using platform::system::FileFilter;

const std::vector<FileFilter>& theme_filters() {
  static const std::vector<FileFilter> filters = {{"LUMRA theme", {"*.json"}}};
  return filters;
}

std::string in_quotes(std::string_view name) { return "«" + std::string(name) + "»"; }

// The text must be set before the push, or the UI would be drawn with the previous status.
void report(LooksHost& host, std::string text) {
  host.set_status(std::move(text));
  host.push();
}

std::string system_error_text(int error) { return std::generic_category().message(error); }

// The whole file, refused unread when it is larger than a theme file can be.
std::expected<std::string, std::string> read_theme_bytes(const fs::path& path) {
  // The error_code form makes a missing or unreadable file an ordinary error result instead of an
  // exception.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::unexpected(ec.message());
  if (size > settings::kThemeFileMaxBytes) return std::unexpected(std::string("файл больше 1 МБ"));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(system_error_text(errno));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  // Read no more than the limit even if the file grew since it was measured.
  char buffer[16384];
  // The last block is usually short: read() then fails but gcount() still tells what arrived. A
  // file of 20000 bytes comes as 16384 and 3616, and the next read gives 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > settings::kThemeFileMaxBytes) return std::unexpected(std::string("файл больше 1 МБ"));
  }
  // Reaching the end also sets the stream's fail state, so bad() is asked here: it tells a real
  // read error from a normal end.
  if (in.bad()) return std::unexpected(system_error_text(errno));
  return bytes;
}

std::expected<void, std::string> write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(system_error_text(errno));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Written bytes may still sit in the stream's buffer; flushing before the check lets a full disk
  // show up as an error here rather than be lost in the destructor.
  out.flush();
  if (!out) return std::unexpected(system_error_text(errno));
  return {};
}

}  // namespace

void apply_look(LooksHost& host, const settings::ThemeProfile& look) {
  settings::Settings& s = host.store().settings;
  settings::copy_look(look, s);
  // Sanitising comes before the window steps, so the colours and the layout are taken from
  // corrected values.
  settings::sanitize_settings(s);
  host.window_colours();
  host.relayout();
  host.push();
}

void apply_look_preset(LooksHost& host, std::string_view id) {
  const settings::ThemePreset* preset = settings::find_theme_preset(id);
  if (!preset) return report(host, "Неизвестный пресет оформления.");
  apply_look(host, settings::preset_profile(*preset));
  host.save();
  // apply_look has pushed already, but with the old status text; this second push brings the
  // message.
  report(host, "Пресет " + in_quotes(preset->name) +
                   " применён. Сохрани как профиль, если хочешь оставить его в списке.");
}

void save_look_profile(LooksHost& host, std::string_view name) {
  const std::string clean = settings::clean_look_name(name);
  if (clean.empty()) return report(host, "Дай профилю название.");
  storage::Store& store = host.store();
  // The cleaned name is stored, and the message quotes it too, so the user sees the name the list
  // will show.
  settings::put_look(store.themes, settings::current_look_profile(store.settings, clean));
  host.save();
  report(host, "Профиль " + in_quotes(clean) + " сохранён.");
}

void apply_look_profile(LooksHost& host, std::string_view name) {
  const settings::ThemeProfile* found = settings::find_look(host.store().themes, name);
  if (!found) return;
  // A copy, because the found pointer leads into the store's own list while apply_look works on
  // that same store.
  const settings::ThemeProfile look = *found;
  apply_look(host, look);
  host.save();
  report(host, "Профиль " + in_quotes(look.name) + " применён.");
}

void delete_look_profile(LooksHost& host, std::string_view name) {
  (void)settings::remove_looks(host.store().themes, name);
  host.save();
  report(host, "Профиль оформления удалён.");
}

void rename_look_profile(LooksHost& host, std::string_view old_name, std::string_view new_name) {
  auto& looks = host.store().themes;
  const std::string clean = settings::clean_look_name(new_name);
  if (clean.empty()) return report(host, "Дай профилю название.");
  // Names are matched without regard to ASCII case, both for the look to rename and for the clash
  // check below.
  auto it = std::ranges::find_if(looks, [&](const auto& t) { return base::equals_ignore_ascii_case(t.name, old_name); });
  if (it == looks.end()) return report(host, "Профиль оформления не найден.");
  // The look itself is left out by address, so changing just the case of its own name, "dark" to
  // "Dark", is allowed.
  const bool other_has_it = std::ranges::any_of(looks, [&](const auto& t) {
    return &t != &*it && base::equals_ignore_ascii_case(t.name, clean);
  });
  // Two looks of one name could no longer be told apart.
  if (other_has_it) return report(host, "Профиль " + in_quotes(clean) + " уже есть.");
  it->name = clean;
  host.save();
  report(host, "Профиль переименован: " + in_quotes(clean) + ".");
}

void reset_appearance(LooksHost& host) {
  // A default-built Settings supplies the values to return to. copy_look moves the look's part;
  // the toolbar, panel and address row fields are reset one by one, and other settings are not
  // assigned here.
  const settings::Settings fresh;
  settings::Settings& s = host.store().settings;
  settings::copy_look(settings::current_look_profile(fresh, ""), s);
  s.toolbar_hidden = fresh.toolbar_hidden;
  s.panel_left = fresh.panel_left;
  s.address_row = fresh.address_row;
  host.window_colours();
  host.relayout();
  host.save();
  report(host, "Оформление сброшено.");
}

void export_theme(LooksHost& host) {
  // The file carries a fixed look name instead of one of the user's saved names.
  const settings::ThemeProfile look =
      settings::current_look_profile(host.store().settings, std::string(settings::kExportedLookName));
  platform::system::SaveFileRequest request;
  request.title = "Сохранить оформление LUMRA";
  request.filters = theme_filters();
  request.default_name = std::string(settings::kThemeFileName);
  const auto path = host.save_file(request);
  if (!path) return report(host, "Экспорт оформления отменён.");
  if (auto written = write_bytes(*path, settings::theme_file_text(look)); !written) {
    return report(host, "Не удалось сохранить оформление: " + written.error());
  }
  report(host, "Оформление сохранено: " + path->string());
}

void import_theme(LooksHost& host) {
  platform::system::OpenFileRequest request;
  request.title = "Открыть оформление LUMRA";
  request.filters = theme_filters();
  const auto path = host.open_file(request);
  if (!path) return report(host, "Импорт оформления отменён.");
  const auto bytes = read_theme_bytes(*path);
  if (!bytes) return report(host, "Не удалось прочитать файл: " + bytes.error());
  auto parsed = settings::parse_theme_file(*bytes);
  if (!parsed) {
    log_warn("оформление не прочитано: " + parsed.error());
    return report(host, "Это не файл оформления LUMRA: " + json::user_reason(parsed.error()));
  }

  const std::int64_t seconds = host.unix_seconds();
  // The last four digits of the time make the number: 1700001234 gives 1234. Adding 10000 before
  // the second remainder keeps it in 0 to 9999 for a clock before 1970 too: -1 gives 9999.
  const std::int64_t n = ((seconds % 10000) + 10000) % 10000;
  storage::Store& store = host.store();
  // A name already in the list gets a number: both looks stay.
  const std::string name = settings::free_look_name(store.themes, "Импорт " + std::to_string(n));
  const settings::ThemeProfile look = settings::imported_look(std::move(*parsed), name);
  apply_look(host, look);
  store.themes.push_back(look);
  // One save after both steps stores the new settings and the new list entry together.
  host.save();
  report(host, "Оформление " + in_quotes(look.name) + " применено.");
}

}  // namespace lumra::app::looks
