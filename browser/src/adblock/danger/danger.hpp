#pragma once

// Tests on hosts and addresses that decide whether a navigation is diverted
// to the dangerous-site warning page. Hosts are passed lower-cased.

#include <optional>
#include <string>
#include <string_view>

namespace lumra::adblock {

// One of the public test hosts of malware and phishing warnings, or a
// subdomain of one (byte-exact).
[[nodiscard]] bool is_malware_test_host(std::string_view host);

// Some dot-separated label is at least four bytes and begins with "xn--".
[[nodiscard]] bool has_punycode_label(std::string_view host);

// A whole IPv4 or IPv6 literal (brackets allowed) of a public address:
// private, loopback, link-local, unspecified, broadcast and documentation
// blocks give false, as does anything that is not a literal.
[[nodiscard]] bool is_ip_host(std::string_view host);

// At most one warning about an http or https address that looks deceptive:
// "@" in the authority, a punycode label, or a public IP over plain http.
[[nodiscard]] std::optional<std::string> address_warnings(std::string_view url);

}  // namespace lumra::adblock
