/*
 * Finds an embedded file by comparing the name with each table entry in turn; get() relies on
 * find() and throws std::logic_error on a miss, and both return views straight onto the table's
 * bytes, bounded by the stored size.
 */
#include "assets/assets.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace lumra::assets {
namespace detail {
struct Entry {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};
extern const Entry kEntries[];
extern const std::size_t kEntryCount;
}  // namespace detail

std::optional<std::string_view> find(std::string_view name) {
  for (std::size_t i = 0; i < detail::kEntryCount; ++i) {
    const auto& e = detail::kEntries[i];
    if (name == e.name) return std::string_view(reinterpret_cast<const char*>(e.data), e.size);
  }
  return std::nullopt;
}

std::string_view get(std::string_view name) {
  if (auto bytes = find(name)) return *bytes;
  throw std::logic_error("asset not embedded: " + std::string(name));
}

}  // namespace lumra::assets
