/*
 * Decides from a file name whether a download may proceed. vet_download_name turns the name into a
 * reason or none, and vet_download weighs that reason against the guard switch and the one-time
 * passes.
 */
#include "downloads/vetting.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"

namespace lumra::downloads {
namespace {

// Programs of the other desktop a file may also reach, then what runs here
// with one click or one command: shell and Python scripts, launchers,
// self-running images and installers, and packages.
constexpr std::array<std::string_view, 25> kExecutable = {
    "exe", "msi",      "bat", "cmd", "com", "scr", "pif", "ps1", "vbs", "vbe", "jse", "jar", "hta",
    "cpl", "reg",      "dll", "msix", "appx", "sh", "desktop", "appimage", "run", "deb", "rpm", "py"};
// These affect only the wording of the reason: an executable ending is refused whatever stands
// before it. Entries are lower case without the dot, to match the lowered name.
constexpr std::array<std::string_view, 16> kDecoy = {
    "pdf", "doc", "xls", "ppt", "jpg", "png", "gif", "txt",
    "zip", "rar", "mp3", "mp4", "docx", "xlsx", "pptx", "jpeg"};

// U+202D and U+202E flip the order in which the rest of a name is shown.
constexpr std::string_view kLeftToRightOverride = "\xE2\x80\xAD";
constexpr std::string_view kRightToLeftOverride = "\xE2\x80\xAE";

bool listed(const auto& list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// Cuts at either kind of slash, so paths written in both styles give the last component.
std::string_view after_last_separator(std::string_view text) {
  const auto cut = text.find_last_of("\\/");
  return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

std::string_view url_file_name(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const auto cut = url.rfind('/');
  return cut == std::string_view::npos ? url : url.substr(cut + 1);
}

}  // namespace

std::optional<std::string> vet_download_name(std::string_view proposed_path, std::string_view url) {
  std::string_view name = after_last_separator(proposed_path);
  // Tested before the extension, so such a name is refused whatever its ending.
  if (name.find(kLeftToRightOverride) != std::string_view::npos ||
      name.find(kRightToLeftOverride) != std::string_view::npos)
    return "в имени файла есть невидимый символ, меняющий направление текста";
  if (name.empty()) name = url_file_name(url);
  const std::string lower = base::to_ascii_lower(name);
  const auto last_dot = lower.rfind('.');
  if (last_dot == std::string::npos) return std::nullopt;
  const std::string ext = lower.substr(last_dot + 1);
  if (!listed(kExecutable, ext)) return std::nullopt;
  // For ".exe" the last dot is at 0, and subtracting 1 would wrap around and find the same dot
  // again.
  if (last_dot > 0) {
    const auto prev_dot = lower.rfind('.', last_dot - 1);
    if (prev_dot != std::string::npos) {
      // In "report.pdf.exe" the dots are at 6 and 10, so this takes 3 characters from 7: "pdf".
      const std::string decoy = lower.substr(prev_dot + 1, last_dot - prev_dot - 1);
      if (listed(kDecoy, decoy)) return "двойное расширение ." + decoy + "." + ext + " — так маскируют программы";
    }
  }
  return "исполняемый файл ." + ext;
}

VetDecision vet_download(const VetInput& input, AllowOnceSet& allow_once) {
  if (!input.guard) return {};
  auto reason = vet_download_name(input.proposed_path, input.url);
  if (!reason) return {};
  // The pass is looked up only after a failed test, so a download that passes by its name does not
  // use it up.
  if (auto it = allow_once.find(input.url); it != allow_once.end()) {
    allow_once.erase(it);
    return {Verdict::allow_once, std::move(*reason)};
  }
  return {Verdict::block, std::move(*reason)};
}

}  // namespace lumra::downloads
