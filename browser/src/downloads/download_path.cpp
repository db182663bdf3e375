#include "downloads/download_path.hpp"

#include <system_error>

#include "base/text.hpp"

namespace lumra::downloads {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFallbackName = "скачивание";
constexpr std::string_view kFallbackStem = "файл";

// The position of the dot that starts the extension, or npos: a name whose
// only dot is its first character has none, nor has "..".
std::size_t extension_dot(std::string_view name) {
  if (name == "..") return std::string_view::npos;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

std::string clean_name(std::string_view name) {
  if (name.empty() || name == "..") return std::string(kFallbackName);
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const bool control = static_cast<unsigned char>(c) < 0x20;
    const bool reserved = std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos;
    out.push_back(control || reserved ? '_' : c);
  }
  std::string_view t = base::trim(out);
  while (!t.empty() && t.back() == '.') t.remove_suffix(1);
  t = base::trim(t);
  return t.empty() ? std::string(kFallbackName) : std::string(t);
}

bool occupied(const fs::path& p, const PathTaken& taken) {
  std::error_code ec;
  // A dangling link counts as present: the engine would write through it.
  const bool there = fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
  return there || (taken && taken(p));
}

}  // namespace

fs::path proposed_download_path(const fs::path& folder, std::string_view suggested_name) {
  const auto cut = suggested_name.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? suggested_name : suggested_name.substr(cut + 1);
  if (name == "." || name == "..") name = {};
  return folder / fs::path(std::string(name));
}

fs::path unique_download_path(const fs::path& proposed, const PathTaken& taken) {
  fs::path dir = proposed.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::create_directories(dir, ec);

  const std::string name = proposed.filename().string();
  const auto dot = extension_dot(name);
  const bool has_extension = dot != std::string::npos && dot + 1 < name.size();
  const std::string base = has_extension ? name : clean_name(name);
  const fs::path candidate = dir / base;
  if (!occupied(candidate, taken)) return candidate;

  const auto base_dot = extension_dot(base);
  std::string stem = base_dot == std::string::npos ? base : base.substr(0, base_dot);
  if (stem.empty()) stem = kFallbackStem;
  const std::string ext = base_dot == std::string::npos ? std::string() : base.substr(base_dot + 1);
  for (int n = 1; n <= 999; ++n) {
    fs::path next = dir / (stem + " (" + std::to_string(n) + ")." + ext);
    if (!occupied(next, taken)) return next;
  }
  return candidate;
}

}  // namespace lumra::downloads
