#pragma once

// Writing the files the installer carries into the install folder: through a
// temporary ".new" file and a rename (a running copy keeps its old file),
// each retried for a while, with a direct write as the last resort; then the
// file on disk is checked against the payload's length and SHA-256.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace lumra::setup {

struct Payload {
  std::string_view relative_path;  // inside the install folder
  std::span<const unsigned char> bytes;
  std::string_view sha256;  // lower-case hex, computed at build time
  bool executable = false;
};

struct RetryPolicy {
  int attempts = 40;
  std::chrono::milliseconds wait{250};
};

[[nodiscard]] std::string sha256_hex(std::span<const unsigned char> bytes);
// The SHA-256 of a file, read in pieces; an error text when it cannot be read.
[[nodiscard]] std::expected<std::string, std::string> file_sha256_hex(const std::filesystem::path& path);

[[nodiscard]] std::expected<void, std::string> write_with_retries(const std::filesystem::path& path,
                                                                 std::span<const unsigned char> bytes,
                                                                 const RetryPolicy& retry);

[[nodiscard]] std::expected<void, std::string> write_payload_file(const std::filesystem::path& target,
                                                                 const Payload& payload, const RetryPolicy& retry);

[[nodiscard]] std::expected<void, std::string> verify_payload_file(const std::filesystem::path& target,
                                                                  const Payload& payload);

// "uninstall" in the folder: a copy of the running program, unless the
// program already is that file.
[[nodiscard]] std::expected<void, std::string> create_uninstaller(const std::filesystem::path& install_dir,
                                                                 const std::filesystem::path& self);

}  // namespace lumra::setup
