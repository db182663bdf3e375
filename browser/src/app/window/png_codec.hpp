#pragma once

// PNG reading and writing for the window icon and window screenshots.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.hpp"

namespace lumra::app {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba{};  // straight RGBA rows, top to bottom
};

// Decodes a PNG that is 8-bit RGBA as stored; nothing for any other form
// or a damaged file.
[[nodiscard]] std::optional<RgbaImage> decode_rgba_png(std::string_view bytes);

// The window icon held in the program, when it decodes.
[[nodiscard]] std::optional<platform::WindowIcon> decode_window_icon();

// Encodes straight RGBA pixels as PNG bytes.
[[nodiscard]] std::expected<std::string, std::string> encode_rgba_png(const RgbaImage& image);

}  // namespace lumra::app
