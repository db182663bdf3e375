// The JSON form of MasterWrap, by the record conventions of persisted files.
#include "base/json_record.hpp"
#include "vault/master_file.hpp"

namespace lumra::vault {

// The record is built on the first call and shared by later ones. The quoted names are the file
// format: after renaming one, the old member in existing files would be skipped as unknown and the
// field would read as 0 or empty.
const json::Record<MasterWrap>& json_record(json::Tag<MasterWrap>) {
  static const json::Record<MasterWrap> record{"MasterWrap",
                                               {
                                                   json::field("v", &MasterWrap::v),
                                                   json::field("salt", &MasterWrap::salt),
                                                   json::field("nonce", &MasterWrap::nonce),
                                                   json::field("cipher", &MasterWrap::cipher),
                                                   json::field("m", &MasterWrap::m),
                                                   json::field("t", &MasterWrap::t),
                                                   json::field("p", &MasterWrap::p),
                                               }};
  return record;
}

std::string write_master_wrap(const MasterWrap& wrap) { return json::to_text(wrap, json::Style::compact); }

// Success does not mean usable values: "{}" gives m, t and p of 0, which derive_master_key
// refuses.
std::expected<MasterWrap, std::string> read_master_wrap(std::string_view text) { return json::parse<MasterWrap>(text); }

}  // namespace lumra::vault
