/*
 * Reads and writes any declared record through its list of type-erased fields, so one algorithm
 * serves every record type. The constructor indexes the fields by both names; reading then picks
 * the array or object form from the first byte, and writing walks the fields in declaration order.
 */
#include "base/json_record.hpp"

namespace lumra::json::detail {

RecordBase::RecordBase(std::string_view name, std::vector<std::shared_ptr<const FieldBase>> fields)
    : name_(name), expecting_("struct " + std::string(name)), fields_(std::move(fields)) {
  length_text_ = expecting_ + " with " + std::to_string(fields_.size()) + " elements";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // emplace keeps the first entry, so if two fields share a name, lookup finds the earlier one.
    by_name_.emplace(fields_[i]->name(), i);
    by_ui_name_.emplace(fields_[i]->ui_name(), i);
  }
}

RecordBase::~RecordBase() = default;

std::size_t RecordBase::find(std::string_view name, Names names) const {
  const auto& map = names == Names::ui ? by_ui_name_ : by_name_;
  auto it = map.find(name);
  return it == map.end() ? npos : it->second;
}

// On failure the record may be left partly overwritten; Record::read therefore passes a temporary
// and moves it out only on success.
bool RecordBase::read_into(Reader& r, void* record) const {
  if (r.failed()) return false;
  const char c = r.peek();
  if (c == '[') {
    if (!r.begin_array(expecting_)) return false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const Reader::Next n = r.next_element();
      if (n == Reader::Next::error) break;
      if (n == Reader::Next::end) {
        // A short array: the rest take their defaults unless one is required.
        for (std::size_t j = i; j < fields_.size(); ++j) {
          if (fields_[j]->required()) {
            // The length reported is the index of the first missing required field, not the
            // element count: one element, then an optional and a required field missing, gives 2.
            r.fail(Reader::invalid_length(j, length_text_));
            break;
          }
        }
        break;
      }
      if (!fields_[i]->read(r, record)) break;
    }
    return r.end_array();
  }
  // Anything but an object fails here with the type (or end-of-text) error.
  if (!r.begin_object(expecting_)) return false;
  std::vector<bool> seen(fields_.size(), false);
  std::string key;
  for (;;) {
    const Reader::Next n = r.next_key(key);
    if (n == Reader::Next::error) break;
    if (n == Reader::Next::end) {
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!seen[i] && fields_[i]->required()) {
          r.fail(Reader::missing_field(fields_[i]->name()));
          break;
        }
      }
      break;
    }
    // Only persisted names are matched, so a differing UI name in the text is skipped as unknown.
    const auto it = by_name_.find(key);
    if (it == by_name_.end()) {
      if (!r.colon() || !r.skip_value()) break;
      continue;
    }
    if (seen[it->second]) {
      r.fail(Reader::duplicate_field(key));
      break;
    }
    seen[it->second] = true;
    if (!r.colon() || !fields_[it->second]->read(r, record)) break;
  }
  // Every exit from the loop comes here, so that an error raised by fail() gets its position.
  return r.end_object();
}

void RecordBase::write_from(Emitter& e, const void* record, Names names) const {
  e.begin_object();
  for (const auto& f : fields_) {
    e.key(f->name(names));
    f->write(e, record, names);
  }
  e.end_object();
}

}  // namespace lumra::json::detail
