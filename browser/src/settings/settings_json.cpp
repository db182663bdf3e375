/*
 * Reads and writes the settings as JSON through one description generated from the member table,
 * converting ai_key between its stored and usable forms on the way.
 */
#include "settings/settings_json.hpp"

#include <utility>

#include "settings/secret_codec.hpp"

namespace lumra::settings {

const json::Record<Settings>& settings_record() {
  static const json::Record<Settings> record{"Settings", &default_settings, {
#define LUMRA_SETTINGS_JSON_FIELD(member, kind, def, ui, ui_short) \
  json::field(#member, &Settings::member, {.ui_name = ui}),
      LUMRA_SETTINGS_MEMBERS(LUMRA_SETTINGS_JSON_FIELD)
#undef LUMRA_SETTINGS_JSON_FIELD
  }};
  return record;
}

bool read_settings(json::Reader& reader, Settings& out) {
  Settings record;
  if (!settings_record().read(reader, record)) return false;
  // At this point ai_key still holds the file's text, which may be protected.
  std::string stored = std::move(record.ai_key);
  ai_key_from_file(record, std::move(stored));
  out = std::move(record);
  return true;
}

void write_settings(json::Emitter& emitter, const Settings& settings) {
  std::string stored = ai_key_for_file(settings);
  // Equal texts, as with an empty key, need no copy; otherwise a copy carries the stored form.
  if (stored == settings.ai_key) {
    settings_record().write(emitter, settings);
    return;
  }
  Settings copy = settings;
  copy.ai_key = std::move(stored);
  settings_record().write(emitter, copy);
}

}  // namespace lumra::settings
