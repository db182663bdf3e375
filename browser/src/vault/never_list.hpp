#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::vault {

// Sites for which saving a password is never offered. The origins given are
// canonical already. None of these creates "passwords.db" except through
// add_never_site, which needs an existing vault database.

// The list in byte order; empty when there is no database or it fails.
[[nodiscard]] std::vector<std::string> load_never_sites(const std::filesystem::path& profile_dir);

// False when absent and on any failure.
[[nodiscard]] bool is_never_site(const std::filesystem::path& profile_dir, std::string_view origin);

[[nodiscard]] std::expected<void, std::string> add_never_site(const std::filesystem::path& profile_dir,
                                                              std::string_view origin);

[[nodiscard]] std::expected<void, std::string> remove_never_site(const std::filesystem::path& profile_dir,
                                                                 std::string_view origin);

}  // namespace lumra::vault
