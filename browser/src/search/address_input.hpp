#pragma once

// What the user typed into the address bar: an address to load or a
// search, decided by fixed rules (shortcuts, schemes, local hosts, dotted
// names), and the form-encoding of query values.

#include <string>
#include <string_view>

namespace lumra::search {

inline constexpr std::string_view kInternalScheme = "lumra://";
inline constexpr std::string_view kNewTabAddress = "lumra://newtab";

struct AddressTarget {
  enum class Kind { url, search };
  Kind kind = Kind::url;
  std::string text{};  // the address, or the trimmed text to search for

  [[nodiscard]] static AddressTarget url(std::string text) { return {Kind::url, std::move(text)}; }
  [[nodiscard]] static AddressTarget search(std::string text) { return {Kind::search, std::move(text)}; }
  [[nodiscard]] bool is_search() const { return kind == Kind::search; }
  friend bool operator==(const AddressTarget&, const AddressTarget&) = default;
};

// Never fails: text that is nothing else is a search. Empty input means
// the home page, exactly as stored.
[[nodiscard]] AddressTarget normalize_address(std::string_view homepage, std::string_view input);

// Letters, digits and "-._~" stay, a space becomes "+", every other byte
// becomes %XX (upper-case hex).
[[nodiscard]] std::string encode_query_component(std::string_view text);

// The search address a split-view pane uses for a typed search.
[[nodiscard]] std::string pane_search_address(std::string_view query);

}  // namespace lumra::search
