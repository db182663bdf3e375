#pragma once

// The login of the user's SOCKS5 proxy, kept apart from the settings file
// under the user's secret protection.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "vpn/socks/vpn_route.hpp"

namespace lumra::app::net {

// The file beside the profile's store that holds the protected login.
[[nodiscard]] std::filesystem::path proxy_login_file(const std::filesystem::path& profile_dir);
// A protected login of two 255-byte texts is far smaller; a larger file is
// not read.
inline constexpr std::size_t kProxyLoginMaxBytes = 65'536;

[[nodiscard]] std::optional<vpn::socks::SocksCredentials> read_proxy_login(const std::filesystem::path& profile_dir);
// None removes the login. False when it cannot be protected or written;
// then nothing is kept on disk.
[[nodiscard]] bool write_proxy_login(const std::filesystem::path& profile_dir,
                                     const std::optional<vpn::socks::SocksCredentials>& login);

}  // namespace lumra::app::net
