#include "base/json_record.hpp"

// Stub bodies; the record reader is being implemented.
namespace lumra::json::detail {
RecordBase::RecordBase(std::string_view name, std::vector<std::shared_ptr<const FieldBase>> fields)
    : name_(name), expecting_("struct " + std::string(name)), fields_(std::move(fields)) {
  length_text_ = expecting_ + " with " + std::to_string(fields_.size()) + " elements";
}
RecordBase::~RecordBase() = default;
std::size_t RecordBase::find(std::string_view, Names) const { return npos; }
bool RecordBase::read_into(Reader&, void*) const { return false; }
void RecordBase::write_from(Emitter&, const void*, Names) const {}
}  // namespace lumra::json::detail
