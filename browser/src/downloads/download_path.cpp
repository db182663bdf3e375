#include "downloads/download_path.hpp"

#include <unistd.h>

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

// The longest file name the folder's file system takes, in bytes.
std::size_t name_max(const fs::path& dir) {
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// `text` cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string_view utf8_head(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// stem + tail, where tail (" (n).ext", ".ext") is kept whole and the stem
// is shortened until the name fits `limit` bytes. A tail that leaves no
// room for a stem is cut itself.
std::string fitted(std::string_view stem, std::string_view tail, std::size_t limit) {
  if (stem.size() + tail.size() <= limit) return std::string(stem) + std::string(tail);
  if (tail.size() >= limit) return std::string(utf8_head(std::string(stem) + std::string(tail), limit));
  std::string out(utf8_head(stem, limit - tail.size()));
  // A stem cut to blanks or dots at its end would lose them on most desktops' renames.
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.empty()) out = std::string(utf8_head(kFallbackStem, limit - tail.size()));
  return out + std::string(tail);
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

fs::path unique_download_path(const fs::path& proposed, const PathTaken& taken, std::size_t reserved_bytes) {
  fs::path dir = proposed.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::size_t max = name_max(dir);
  const std::size_t limit = max > reserved_bytes ? max - reserved_bytes : 1;

  const std::string name = proposed.filename().string();
  const auto dot = extension_dot(name);
  const bool has_extension = dot != std::string::npos && dot + 1 < name.size();
  const std::string whole = has_extension ? name : clean_name(name);
  const auto whole_dot = extension_dot(whole);
  const std::string_view whole_view = whole;
  const std::string base = whole_dot == std::string::npos
                               ? fitted(whole_view, "", limit)
                               : fitted(whole_view.substr(0, whole_dot), whole_view.substr(whole_dot), limit);
  const fs::path candidate = dir / base;
  if (!occupied(candidate, taken)) return candidate;

  const auto base_dot = extension_dot(base);
  std::string stem = base_dot == std::string::npos ? base : base.substr(0, base_dot);
  if (stem.empty()) stem = kFallbackStem;
  const std::string ext = base_dot == std::string::npos ? std::string() : base.substr(base_dot + 1);
  for (int n = 1; n <= 999; ++n) {
    fs::path next = dir / fitted(stem, " (" + std::to_string(n) + ")." + ext, limit);
    if (!occupied(next, taken)) return next;
  }
  return candidate;
}

}  // namespace lumra::downloads
