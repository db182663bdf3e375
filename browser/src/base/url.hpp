#pragma once

// Hosts and origins of addresses and of what the user types. Hosts come back
// lower-cased; a host written in non-ASCII letters comes back in its ASCII
// (IDNA, "xn--") form, the form the web engine reports, so both compare.

#include <optional>
#include <string>
#include <string_view>

namespace lumra::base {

// The lower-cased host of an http, https or file address, or of a text
// without a scheme: user info, port, path, query and fragment removed,
// trailing dots removed (a host of dots only gives the empty text). A host
// with two or more colons (IPv6, bracketed or not) is kept whole. None for
// another scheme or an empty host.
[[nodiscard]] std::optional<std::string> host_of_url(std::string_view url);

// A host typed by the user, with or without a scheme: trimmed, lower-cased,
// no trailing dot, under 254 bytes, only ASCII letters, digits, '-', '.',
// ':', '[' and ']'; none otherwise.
[[nodiscard]] std::optional<std::string> host_from_input(std::string_view text);

// "{scheme}://{authority}" of an http or https address, both lower-cased;
// the port and trailing dots stay. None for other schemes or no authority.
[[nodiscard]] std::optional<std::string> url_origin(std::string_view url);

// The ASCII form of a host holding non-ASCII letters (IDNA 2008 with the
// UTS #46 mapping, which also lower-cases); none when it is not a valid
// internationalised name. An ASCII host comes back unchanged.
[[nodiscard]] std::optional<std::string> host_to_ascii(std::string_view host);

}  // namespace lumra::base
