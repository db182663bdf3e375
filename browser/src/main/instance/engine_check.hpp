#pragma once

// Before any window: can the web engine be loaded, and where lies the
// program's own web-process extension? The result goes to the log; without
// an engine the user is told and the start ends.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/instance/log_sink.hpp"
#include "main/instance/message_box.hpp"

namespace lumra::instance {

inline constexpr const char* kEngineName = "WebKitGTK";
inline constexpr const char* kEngineLibrary = "libwebkit2gtk-4.1.so.0";
inline constexpr const char* kWebExtensionFile = "liblumra-web-extension.so";

// The folder of the running program, from /proc/self/exe.
[[nodiscard]] std::optional<std::filesystem::path> program_dir();

// `file` in `dir` when it exists as a regular file (links followed).
[[nodiscard]] std::optional<std::filesystem::path> file_in(const std::filesystem::path& dir,
                                                           const std::string& file);

// Loads the engine library (a copy beside the program first, else the
// system's) and gives the path it was loaded from; nothing when it cannot be
// loaded.
[[nodiscard]] std::optional<std::filesystem::path> load_engine_library(
    const std::optional<std::filesystem::path>& program_dir, const std::string& library);

struct EngineSearch {
  std::optional<std::filesystem::path> program_dir;
  // The folders WebKit is told to load extensions from, in order, for when
  // the extension is not beside the program.
  std::vector<std::filesystem::path> extension_dirs;
  std::string library = kEngineLibrary;
  std::string extension = kWebExtensionFile;
};

// The search of the running program: beside it, then in `extension_dirs`
// (the GTK backend's web_extension_dir()).
[[nodiscard]] EngineSearch program_engine_search(std::vector<std::filesystem::path> extension_dirs);

// The folders the GTK backend gives WebKit, for callers that do not link
// it: "../lib/lumra/web-extensions" from the program's folder when
// installed, and the build tree's extension folder.
[[nodiscard]] std::vector<std::filesystem::path> default_extension_dirs();

struct EngineFindings {
  std::optional<std::filesystem::path> extension_beside;
  std::optional<std::filesystem::path> extension_elsewhere;
  std::optional<std::filesystem::path> engine;
};

[[nodiscard]] EngineFindings find_engine(const EngineSearch& search);

// The extension line of the log (without its level).
[[nodiscard]] std::string extension_report_line(const EngineFindings& findings, const std::string& extension);

// The box shown when the engine cannot be loaded.
[[nodiscard]] MessageBoxRequest engine_missing_box(const std::string& library);

// Logs the extension line and, without an engine, the warning; then shows
// the box. True when the start may go on.
[[nodiscard]] bool check_engine(const EngineSearch& search, const LogSink& log, const MessageBoxFn& show);

}  // namespace lumra::instance
