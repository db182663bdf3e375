#include "base/collation.hpp"

#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace lumra::base {
namespace {

// Made once per thread: a collator is costly to open and not safe to share.
const icu::Collator* russian_collator() {
  static thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale("ru"), status));
    return U_FAILURE(status) ? nullptr : std::move(made);
  }();
  return collator.get();
}

}  // namespace

std::string russian_sort_key(std::string_view utf8) {
  const icu::Collator* collator = russian_collator();
  // Without the locale's data the text's own bytes still give one order.
  if (!collator) return std::string(utf8);
  const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  std::string key(64, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(key.data());
  int32_t length = collator->getSortKey(text, bytes, static_cast<int32_t>(key.size()));
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(length));
    length = collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  // The key ends in a zero byte, which only lengthens every key alike.
  key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
  return key;
}

}  // namespace lumra::base
