#pragma once

#include <expected>
#include <string>

namespace lumra::platform {

// Why a platform operation did not happen. `unsupported` means the engine has
// no counterpart at all, so the caller takes its existing failure path.
struct PlatformError {
  enum class Kind { unsupported, failed };
  Kind kind = Kind::failed;
  std::string text;

  bool unsupported() const { return kind == Kind::unsupported; }
  static PlatformError not_supported(std::string what) { return {Kind::unsupported, std::move(what)}; }
  static PlatformError failure(std::string what) { return {Kind::failed, std::move(what)}; }
};

using Status = std::expected<void, PlatformError>;

}  // namespace lumra::platform
