/*
 * Finds the folder that belongs to a profile id and remembers which profile is running. The guest
 * and database folders are kept for the whole process in slots, while the current id is kept per
 * thread. The lookup with explicit roots works on paths alone, and the shorter form fills those
 * roots in from the process. Ids that cannot be used are logged through a quoting routine that
 * keeps them on one line.
 */
#include "storage/profile_paths.hpp"

#include <cstdio>

#include "base/env_config.hpp"
#include "base/log.hpp"
#include "base/once_slot.hpp"
#include "base/text.hpp"
#include "storage/data_dir.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;
namespace {

base::OnceSlot<fs::path> g_guest_dir;
base::OnceSlot<fs::path> g_db_dir;
thread_local std::string t_current_profile{kDefaultProfile};

bool is_id_char(char c) { return base::is_ascii_alnum(c) || c == '-' || c == '_'; }

std::string hex_escape(const char* form, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, form, value);
  return buffer;
}

// Length of the valid UTF-8 sequence at the start of `text`, 0 if invalid.
std::size_t utf8_sequence_length(std::string_view text, char32_t& code_point) {
  // Reads the first byte unchecked, so `text` must not be empty.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // C0 and C1 are left out because they could only start overlong forms, which is why the check
  // further down needs no two-byte case.
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code_point = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code_point = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code_point = lead & 0x07; }
  else return 0;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: D0 96 starts as 0x10 and gives 0x416.
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || surrogate || code_point > 0x10FFFF) return 0;
  return length;
}

}  // namespace

bool profile_id_valid(std::string_view id) {
  if (id.empty() || id.size() > 60) return false;
  // With neither dots nor slashes allowed, an id cannot be ".." and stays a single path component.
  for (char c : id) {
    if (!is_id_char(c)) return false;
  }
  return true;
}

bool set_guest_dir(fs::path dir) { return g_guest_dir.set(std::move(dir)); }

std::optional<fs::path> guest_dir() {
  if (const fs::path* dir = g_guest_dir.get()) return *dir;
  return std::nullopt;
}

bool set_db_dir(fs::path dir) { return g_db_dir.set(std::move(dir)); }

std::optional<fs::path> db_dir() {
  if (const fs::path* dir = g_db_dir.get()) return *dir;
  return std::nullopt;
}

void reset_profile_slots_for_testing() {
  g_guest_dir.reset_for_testing();
  g_db_dir.reset_for_testing();
}

fs::path profile_dir_for(std::string_view id, const ProfileRoots& roots) {
  // Both fixed ids would also pass profile_id_valid, so they must be matched first or they would
  // land under the profiles folder.
  if (id == kDefaultProfile) return roots.data_dir;
  if (id == kGuestProfile) return roots.guest_dir ? *roots.guest_dir : roots.temp_dir / kUnknownGuestFolder;
  if (profile_id_valid(id)) return roots.data_dir / kProfilesFolder / id;
  log_warn("недопустимый id профиля " + quote_for_log(id) + ": данные остаются в profiles/_invalid");
  return roots.data_dir / kProfilesFolder / kInvalidProfileFolder;
}

fs::path profile_dir(std::string_view id) {
  const base::EnvConfig& env = base::process_env();
  // The data directory is only resolved (and created) when the id needs it.
  if (id == kGuestProfile) return profile_dir_for(id, {fs::path(), guest_dir(), system_temp_dir(env)});
  return profile_dir_for(id, {resolve_data_dir(env), guest_dir(), system_temp_dir(env)});
}

fs::path current_profile_dir() {
  if (auto dir = db_dir()) return *dir;
  if (auto dir = guest_dir()) return *dir;
  return resolve_data_dir();
}

std::string current_profile_id() { return t_current_profile; }

void set_current_profile_id(std::string id) { t_current_profile = std::move(id); }

std::string quote_for_log(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence_length(text, code_point);
    if (length == 0) {
      // Only one byte is dropped, so decoding picks up again at the next one: the bytes 61 FF 62
      // come out as "a\xff\x62" would read, with b itself left plain.
      out += hex_escape("\\x%02x", static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    switch (code_point) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        // Besides control characters this catches the Unicode line and paragraph separators and
        // the byte order mark, which could split a log line or go unseen.
        if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
            code_point == 0x2029 || code_point == 0xFEFF) {
          out += hex_escape("\\u{%x}", static_cast<unsigned>(code_point));
        } else {
          out.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  out += '"';
  return out;
}

}  // namespace lumra::storage
