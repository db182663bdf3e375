/*
 * Lists the profiles of a data directory and works out their ids, names and colours. The folders
 * decide which profiles exist; the metadata file only adds chosen names and colours, and a profile
 * without an entry gets values derived from its id. The file is read afresh and cleaned on each
 * call, so the one state kept between calls is the record of damaged files already reported. Forms
 * without a directory argument resolve it themselves, with care not to do so for a guest.
 */
#include "storage/profiles.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <cstdint>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "settings/sanitize.hpp"
#include "storage/data_dir.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxIdBytes = 60;
// A slug of 32 characters leaves room for a suffix such as "_998" within the 60 bytes an id may
// have.
constexpr std::size_t kMaxSlugChars = 32;
constexpr std::size_t kMaxNameChars = 40;
constexpr int kMaxSuffix = 998;

// Decodes `text` into code points; an ill-formed byte gives a negative value.
std::vector<std::int32_t> code_points(std::string_view text) {
  std::vector<std::int32_t> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out.push_back(c);
  }
  return out;
}

// Letters and numbers in Unicode's sense (Alphabetic, or a numeric type).
bool is_unicode_alnum(UChar32 c) {
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Wider than is_valid_profile_id: letters and digits of any script pass. An ill-formed byte
// decodes to a negative value and rejects the key.
bool is_acceptable_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxIdBytes) return false;
  return std::ranges::all_of(code_points(key),
                             [](std::int32_t c) { return c == '-' || c == '_' || is_unicode_alnum(c); });
}

std::string underscores_as_blanks(std::string_view id) {
  std::string name(id);
  std::ranges::replace(name, '_', ' ');
  return name;
}

fs::path meta_path(const fs::path& data_dir) { return data_dir / kProfilesMetaFileName; }

bool is_plain_folder(const fs::directory_entry& entry) {
  std::error_code ec;
  // is_directory follows links, so the second test is what keeps a link to a folder out of the
  // list.
  return entry.is_directory(ec) && !entry.is_symlink(ec);
}

// The list is read for every push of the window: a damaged file is logged
// once per run, not on each read.
void report_damaged_once(const fs::path& path, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  // The set is shared by all threads that read the list, so the lock covers both the test and the
  // insert. It is keyed by path, so each damaged file gets its own line.
  std::lock_guard lock(mutex);
  if (!reported.insert(path.string()).second) return;
  log_error("profiles.json повреждён, оставлен на месте (" + path.string() + "): " + why);
}

}  // namespace

const json::Record<ProfilesMeta>& json_record(json::Tag<ProfilesMeta>) {
  static const json::Record<ProfilesMeta> record{"ProfilesMeta",
                                                 {
                                                     json::field("names", &ProfilesMeta::names),
                                                     json::field("colors", &ProfilesMeta::colors),
                                                 }};
  return record;
}

bool is_valid_profile_id(std::string_view id) { return profile_id_valid(id); }

// Letters outside ASCII are dropped without leaving a mark, while runs of blanks, '-' and '_'
// become one '_'. "Моя Work 2" first gives "_work_2" and, once the ends are stripped, "work_2".
std::string slugify_profile_name(std::string_view name) {
  std::string out;
  bool last_underscore = false;
  for (std::int32_t c : code_points(base::trim(name))) {
    // The range is checked before the cast, which would otherwise fold a larger code point onto
    // some ASCII character.
    if (c >= 0 && c < 0x80 && base::is_ascii_alnum(static_cast<char>(c))) {
      out.push_back(base::ascii_lower(static_cast<char>(c)));
      last_underscore = false;
    } else if (c == '-' || c == '_' || (c >= 0 && base::is_unicode_white_space(static_cast<char32_t>(c)))) {
      if (!last_underscore) out.push_back('_');
      last_underscore = true;
    }
  }
  const auto first = out.find_first_not_of('_');
  // Reached when nothing but separators, or nothing at all, is left, as with a name written wholly
  // in Cyrillic.
  if (first == std::string::npos) return "profile";
  out = out.substr(first, out.find_last_not_of('_') - first + 1);
  // The slug is pure ASCII by now, so cutting by bytes splits no character.
  if (out.size() > kMaxSlugChars) out.resize(kMaxSlugChars);
  return out;
}

std::string unique_profile_id(const fs::path& data_dir, std::string_view base) {
  const std::string stem = base.empty() ? std::string("profile") : std::string(base);
  const fs::path profiles = data_dir / kProfilesFolder;
  auto taken = [&](const std::string& id) {
    std::error_code ec;
    // The two fixed ids count as taken even without a folder. symlink_status looks at the link
    // itself, so a link whose target is gone still blocks the name.
    return id == kDefaultProfile || id == kGuestProfile || fs::exists(fs::symlink_status(profiles / id, ec));
  };
  if (!taken(stem)) return stem;
  // Numbering starts at 2: with "work" and "work_2" present, the next one is "work_3".
  for (int n = 2; n <= kMaxSuffix; ++n) {
    std::string candidate = stem + "_" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
  return stem + "_999";
}

std::string unique_profile_id(std::string_view base) { return unique_profile_id(resolve_data_dir(), base); }

void sanitize_profiles_meta(ProfilesMeta& meta) {
  // An entry with a blank name is removed instead of kept empty, so lookups fall through to the
  // name derived from the id.
  std::erase_if(meta.names,
                [](const auto& entry) { return !is_acceptable_key(entry.first) || base::trim(entry.second).empty(); });
  for (auto& [id, name] : meta.names) name = std::string(base::utf8_prefix(base::trim(name), kMaxNameChars));
  std::erase_if(meta.colors, [](const auto& entry) {
    return !is_acceptable_key(entry.first) || !settings::is_hex_color(entry.second);
  });
}

ProfilesMeta load_profiles_meta(const fs::path& data_dir) {
  // A damaged file stays where it is for the writers, which refuse to
  // replace it; reading it as empty here loses nothing.
  const fs::path path = meta_path(data_dir);
  auto text = base::read_bounded_file(path, base::kSmallFileMaxBytes);
  if (!text) {
    // No file at all is normal, as when no name or colour was ever saved, so only other failures
    // are reported.
    if (text.error().kind != base::FileReadFailure::Kind::missing) report_damaged_once(path, text.error().message);
    return {};
  }
  auto meta = json::parse<ProfilesMeta>(*text);
  if (!meta) {
    report_damaged_once(path, meta.error());
    return {};
  }
  sanitize_profiles_meta(*meta);
  return std::move(*meta);
}

ProfilesMeta load_profiles_meta() { return load_profiles_meta(resolve_data_dir()); }

std::string profile_display_name(const fs::path& data_dir, std::string_view id) {
  if (id == kGuestProfile) return std::string(kGuestProfileName);
  // The default profile is looked up here before its built-in name is used, so it can be renamed;
  // the guest cannot. An id without an entry shows its underscores as blanks: "work_2" reads "work
  // 2".
  const ProfilesMeta meta = load_profiles_meta(data_dir);
  if (auto it = meta.names.find(std::string(id)); it != meta.names.end()) return it->second;
  if (id == kDefaultProfile) return std::string(kDefaultProfileName);
  return underscores_as_blanks(id);
}

std::string profile_display_name(std::string_view id) {
  // The guest's name needs no data directory (which a guest run must not create).
  if (id == kGuestProfile) return std::string(kGuestProfileName);
  return profile_display_name(resolve_data_dir(), id);
}

std::string profile_color(std::string_view id) {
  if (id == kGuestProfile) return std::string(kGuestColor);
  std::uint32_t h = 0;
  // Unsigned arithmetic wraps on overflow, so long ids are fine and the same id always gives the
  // same colour. "ab" gives 97 * 31 + 98 = 3105 before the remainder is taken. Changing the size
  // or order of the palette recolours profiles that have no colour of their own.
  for (std::int32_t c : code_points(id)) h = h * 31u + static_cast<std::uint32_t>(c < 0 ? 0xFFFD : c);
  return std::string(kProfilePalette[h % kProfilePalette.size()]);
}

std::vector<ProfileEntry> list_profiles(const fs::path& data_dir) {
  const ProfilesMeta meta = load_profiles_meta(data_dir);
  auto given = [](const std::map<std::string, std::string>& map, const std::string& id, std::string fallback) {
    auto it = map.find(id);
    return it != map.end() ? it->second : fallback;
  };
  const std::string default_id(kDefaultProfile);
  // The default profile has its row even when no profiles folder exists, and it stays first.
  std::vector<ProfileEntry> rows{{default_id, given(meta.names, default_id, std::string(kDefaultProfileName)),
                                  given(meta.colors, default_id, profile_color(default_id)), true}};
  std::error_code ec;
  // A missing folder sets `ec` and the loop does not start; an error on the way ends it with the
  // rows found so far. Nothing is thrown by the stepping itself.
  for (fs::directory_iterator it(data_dir / kProfilesFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string id = it->path().filename().string();
    // Folders named like the two fixed ids are passed over, so neither can appear as an ordinary
    // profile or give the default a second row.
    if (!is_plain_folder(*it) || !base::is_valid_utf8(id) || id == kDefaultProfile || id == kGuestProfile) continue;
    rows.push_back(
        {id, given(meta.names, id, underscores_as_blanks(id)), given(meta.colors, id, profile_color(id)), false});
  }
  if (rows.size() > 2) {
    // Starts at the second row to keep the default on top, so with two rows or fewer there is
    // nothing to sort. Names are compared in lower case, and equal ones keep the order of the
    // directory scan.
    std::stable_sort(rows.begin() + 1, rows.end(), [](const ProfileEntry& a, const ProfileEntry& b) {
      return base::to_lower(a.name) < base::to_lower(b.name);
    });
  }
  return rows;
}

std::vector<ProfileEntry> list_profiles() { return list_profiles(resolve_data_dir()); }

std::vector<std::string> profile_in_use_states(const std::vector<ProfileEntry>& profiles, std::string_view running_id,
                                               bool is_guest, const IsProfileRunning& is_running) {
  std::vector<std::string> running;
  if (is_guest || !is_running) return running;
  for (const ProfileEntry& row : profiles) {
    // The caller's own profile is skipped before the callback is asked. A guest, or an empty
    // callback, gets an empty list.
    if (row.id != running_id && is_running(row.id)) running.push_back(row.id);
  }
  return running;
}

ProfilesPanel profiles_panel_list(const fs::path& data_dir, std::string_view running_id, bool is_guest,
                                  const IsProfileRunning& is_running) {
  // Answered from constants alone, so `data_dir` may be empty for a guest and the other profiles
  // are not shown.
  if (is_guest) {
    const std::string guest(kGuestProfile);
    return {{ProfileEntry{guest, std::string(kGuestProfileName), std::string(kGuestColor), false}}, {}};
  }
  ProfilesPanel panel{list_profiles(data_dir), {}};
  panel.running = profile_in_use_states(panel.profiles, running_id, false, is_running);
  return panel;
}

ProfilesPanel profiles_panel_list(std::string_view running_id, bool is_guest, const IsProfileRunning& is_running) {
  // A guest run must not create the data directory just to show its own row.
  const fs::path data_dir = is_guest ? fs::path() : resolve_data_dir();
  return profiles_panel_list(data_dir, running_id, is_guest, is_running);
}

}  // namespace lumra::storage
