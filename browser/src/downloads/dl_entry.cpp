/*
 * Ties DlEntry to its JSON object and sorts state names into ended and not ended. Saving and
 * loading go through the same table, so changing a key here changes both what is written and what
 * is understood.
 */
#include "downloads/dl_entry.hpp"

namespace lumra::downloads {

const json::Record<DlEntry>& json_record(json::Tag<DlEntry>) {
  static const json::Record<DlEntry> record{"DlEntry", {
      json::field("id", &DlEntry::id, {.required = true}),
      json::field("url", &DlEntry::url, {.required = true}),
      json::field("name", &DlEntry::name, {.required = true}),
      json::field("path", &DlEntry::path, {.required = true}),
      json::field("bytes", &DlEntry::bytes, {.required = true}),
      json::field("total", &DlEntry::total, {.required = true}),
      json::field("speed", &DlEntry::speed, {.required = true}),
      json::field("state", &DlEntry::state, {.required = true}),
      json::field("reason", &DlEntry::reason, {.required = true}),
      json::field("tab", &DlEntry::tab),
      json::field("created", &DlEntry::created),
      json::field("finished", &DlEntry::finished),
  }};
  return record;
}

// An empty or unknown name counts as not ended, so loading gives it no finish time.
bool is_end_state(std::string_view state) {
  return state == kCompleted || state == kCanceled || state == kInterrupted;
}

}  // namespace lumra::downloads
