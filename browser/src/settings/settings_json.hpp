#pragma once

// The JSON form of the settings record inside "store.json" and the backup
// file: an object of every member in declaration order (ai_key protected),
// read back from an object (unknown members skipped, duplicates refused,
// missing members defaulted) or from an array in declaration order.

#include "base/json_record.hpp"
#include "settings/settings.hpp"

namespace lumra::settings {

// The record description generated from the member table; persisted keys,
// with the lowerCamelCase UI names as the second name. It holds ai_key in
// clear: files go through write_settings, and nothing writes the whole
// record to a page.
[[nodiscard]] const json::Record<Settings>& settings_record();

// Reads one record at the reader's position; on failure `out` is untouched
// and the reader holds the error.
[[nodiscard]] bool read_settings(json::Reader& reader, Settings& out);

// Appends one record at the writer's position.
void write_settings(json::Emitter& emitter, const Settings& settings);

}  // namespace lumra::settings

namespace lumra::json {

// Settings inside other records go through the readers above, so the AI key
// is protected wherever the record is stored.
template <>
struct Codec<settings::Settings> {
  static std::string_view expecting() { return settings::settings_record().expecting(); }
  static bool read(Reader& r, settings::Settings& out) { return settings::read_settings(r, out); }
  static void write(Emitter& e, const settings::Settings& v, Names) { settings::write_settings(e, v); }
};

}  // namespace lumra::json
