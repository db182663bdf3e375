#pragma once

// The per-profile settings record: every user preference of the browser, as
// plain members that handlers read and assign directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/settings_table.hpp"

namespace lumra::settings {

using Bool = bool;
using Text = std::string;
using U32 = std::uint32_t;
using U64 = std::uint64_t;
using I32 = std::int32_t;
using TextList = std::vector<std::string>;

// What the profile file held for ai_key when that was in protected form. Not a
// setting: it lets a save write back a protected key it could not open (a
// keyring not yet unlocked) instead of erasing it, and spares re-protecting an
// unchanged key on every save.
struct StoredSecret {
  std::string stored;  // the protected text as read
  std::string plain;   // what it opened to; empty when it could not be opened
};

struct Settings {
#define LUMRA_SETTINGS_FIELD(field, kind, def, ui, ui_short) kind field = def;
  LUMRA_SETTINGS_MEMBERS(LUMRA_SETTINGS_FIELD)
#undef LUMRA_SETTINGS_FIELD

  StoredSecret ai_key_at_rest;

  // Compares the settings members only; ai_key_at_rest is bookkeeping.
  [[nodiscard]] bool operator==(const Settings& other) const;
};

// A record holding every member's default.
[[nodiscard]] Settings default_settings();

// Replaces the AI key as the user asked: any protected key kept from the file
// is dropped, so the next save stores the new value (also an empty one).
void set_ai_key(Settings& settings, std::string key);

// --- Member descriptions ---------------------------------------------------

enum class MemberKind { Bool, Text, U32, U64, I32, TextList };

using MemberPointer = std::variant<Bool Settings::*, Text Settings::*, U32 Settings::*,
                                   U64 Settings::*, I32 Settings::*, TextList Settings::*>;

struct SettingsMember {
  std::string_view key;       // persisted JSON key
  std::string_view ui_name;   // lowerCamelCase UI name
  std::string_view ui_short;  // shorter UI name, or empty
  MemberKind kind;
  MemberPointer pointer;
};

#define LUMRA_SETTINGS_COUNT_ONE(...) +1
inline constexpr std::size_t kSettingsMemberCount = 0 LUMRA_SETTINGS_MEMBERS(LUMRA_SETTINGS_COUNT_ONE);
#undef LUMRA_SETTINGS_COUNT_ONE

// Every member in declaration order.
[[nodiscard]] const std::array<SettingsMember, kSettingsMemberCount>& settings_members();

// Index of the member with this exact persisted key.
[[nodiscard]] std::optional<std::size_t> find_settings_key(std::string_view key);

// Index of the member a UI page names: its short name or its lowerCamelCase
// name, matched exactly.
[[nodiscard]] std::optional<std::size_t> find_settings_ui_name(std::string_view name);

}  // namespace lumra::settings
