#include "base/json_value.hpp"

// Stub bodies; being implemented.
namespace lumra::json {
void write_value(Emitter&, const nlohmann::json&) {}
void write_value(Emitter&, const nlohmann::ordered_json&) {}
std::string dump(const nlohmann::json&, Style) { return {}; }
std::string dump(const nlohmann::ordered_json&, Style) { return {}; }
bool read_value(Reader&, nlohmann::json&) { return false; }
std::expected<nlohmann::json, std::string> parse_value(std::string_view) { return std::unexpected(std::string("stub")); }
void ValueBuilder::begin_object() {}
void ValueBuilder::key(std::string_view) {}
void ValueBuilder::end_object() {}
void ValueBuilder::begin_array() {}
void ValueBuilder::end_array() {}
void ValueBuilder::string(std::string_view) {}
void ValueBuilder::boolean(bool) {}
void ValueBuilder::null() {}
void ValueBuilder::u64(std::uint64_t) {}
void ValueBuilder::i64(std::int64_t) {}
void ValueBuilder::f64(double) {}
nlohmann::json ValueBuilder::take() { return std::move(root_); }
void ValueBuilder::put(nlohmann::json) {}
}  // namespace lumra::json
