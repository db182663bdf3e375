/*
 * Turns PNG bytes into RGBA pixels and back, with libpng's png_image holding the state of each
 * call. Decoding reads the header, checks form and size, and only then allocates and reads the
 * pixels. Encoding runs the writer twice, once for the size and once for the bytes.
 */
#include "app/window/png_codec.hpp"

#include <png.h>

#include "assets/assets.hpp"

namespace lumra::app {

// libpng's simplified interface: errors come back as values, no longjmp.
std::optional<RgbaImage> decode_rgba_png(std::string_view bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  // 16-bit images carry the linear flag and palette images the colormap flag, so both fail the
  // comparison; grey ones lack the colour flag.
  constexpr auto kKind = PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_LINEAR |
                         PNG_FORMAT_FLAG_COLORMAP;
  const bool rgba8 = (png.format & kKind) == (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA);
  // The limit caps the buffer at 4096 * 4096 * 4 bytes, or 64 MiB. The header read has already
  // allocated libpng's state, hence the free.
  if (!rgba8 || png.width == 0 || png.height == 0 || png.width > 4096 || png.height > 4096) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // The size depends on the format set above: 2 by 3 pixels take 24 bytes.
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

std::optional<platform::WindowIcon> decode_window_icon() {
  auto image = decode_rgba_png(assets::get(assets::kWindowIcon));
  if (!image) return std::nullopt;
  return platform::WindowIcon{image->width, image->height, std::move(image->rgba)};
}

std::expected<std::string, std::string> encode_rgba_png(const RgbaImage& image) {
  // The width is widened before multiplying, so large sides do not overflow int.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::unexpected("размер картинки не сходится с пикселями");
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
    return std::unexpected("PNG не записан");
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    return std::unexpected("PNG не записан");
  }
  out.resize(size);
  return out;
}

}  // namespace lumra::app
