/*
 * Builds the URI from the path's text alone, byte by byte, without touching the file system.
 */
#include "platform/system/file_uri.hpp"

#include "base/text.hpp"

namespace lumra::platform::system {

std::string file_uri(const std::filesystem::path& absolute) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolute.native()) {
    if (base::is_ascii_alnum(static_cast<char>(c)) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace lumra::platform::system
