/*
 * Finds the web-process extension and loads the engine library before the start goes on.
 * program_engine_search builds the search, find_engine runs it, and check_engine turns the
 * findings into log lines and, without an engine, a message box. Only the engine decides the
 * result; a missing extension is just reported.
 */
#include "main/instance/engine_check.hpp"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace lumra::instance {

std::optional<std::filesystem::path> program_dir() {
  std::error_code ec;
  // The kernel's link names the running binary whatever the working folder or args[0] say.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<std::filesystem::path> file_in(const std::filesystem::path& dir, const std::string& file) {
  std::error_code ec;
  const std::filesystem::path path = dir / file;
  // With `ec` given, a missing file and a failed query both read as false, so neither throws.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> load_engine_library(const std::optional<std::filesystem::path>& dir,
                                                         const std::string& library) {
  void* handle = nullptr;
  if (dir) {
    // A path with a slash makes dlopen open exactly that file. If there is no copy, or it fails to
    // load, `handle` stays null and the bare name below goes through the loader's usual search.
    if (auto beside = file_in(*dir, library)) handle = ::dlopen(beside->c_str(), RTLD_LAZY | RTLD_LOCAL);
  }
  if (!handle) handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return std::nullopt;
  // The requested name is the fallback answer. After a search by bare name the link map's l_name
  // tells which file was found; an empty l_name leaves the fallback in place.
  std::filesystem::path loaded = library;
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) {
    loaded = map->l_name;
  }
  // The handle stays open: the engine starts threads of its own when it
  // loads, and unloading it under them would crash the process. The program
  // links the engine anyway, so this costs nothing there.
  return loaded;
}

// `library` and `extension` keep the defaults of EngineSearch.
EngineSearch program_engine_search(std::vector<std::filesystem::path> extension_dirs) {
  EngineSearch search;
  search.program_dir = program_dir();
  search.extension_dirs = std::move(extension_dirs);
  return search;
}

std::vector<std::filesystem::path> default_extension_dirs() {
  std::vector<std::filesystem::path> dirs;
  // Folds ".." as text, without touching the disk: "/opt/x/bin" gives
  // "/opt/x/lib/lumra/web-extensions", whether or not that folder exists.
  if (auto dir = program_dir()) dirs.push_back((*dir / ".." / "lib" / "lumra" / "web-extensions").lexically_normal());
  dirs.emplace_back(LUMRA_WEB_EXTENSION_BUILD_DIR);
  return dirs;
}

EngineFindings find_engine(const EngineSearch& search) {
  EngineFindings found;
  if (search.program_dir) found.extension_beside = file_in(*search.program_dir, search.extension);
  if (!found.extension_beside) {
    for (const auto& dir : search.extension_dirs) {
      // The assignment is also the test: the first folder holding the file ends the loop, and if
      // none does the field is empty.
      if ((found.extension_elsewhere = file_in(dir, search.extension))) break;
    }
  }
  // Runs even when no extension was found, and has a lasting effect: the library stays loaded in
  // this process.
  found.engine = load_engine_library(search.program_dir, search.library);
  return found;
}

std::string extension_report_line(const EngineFindings& findings, const std::string& extension) {
  std::string text;
  if (findings.extension_beside) {
    text = "рядом с программой: " + findings.extension_beside->string();
  } else if (findings.extension_elsewhere) {
    text = "рядом с программой файла нет, " + std::string(kEngineName) + " возьмёт копию из папки расширений: " +
           findings.extension_elsewhere->string();
  } else {
    text = "файла " + extension + " нет ни рядом с программой, ни в папке расширений — переустанови LUMRA";
  }
  return extension + ": " + text;
}

MessageBoxRequest engine_missing_box(const std::string& library) {
  return MessageBoxRequest{
      "LUMRA 1.3.2",
      "Не найден файл " + library + ". \n\nLUMRA не сможет открыть окно браузера без этого файла.\n\n" +
          "Положите " + library + " рядом с lumra или установите " + kEngineName + ".",
      MessageIcon::error};
}

// The search comes first and does not depend on `log` or `show`; either may be empty, which skips
// only its output.
bool check_engine(const EngineSearch& search, const LogSink& log, const MessageBoxFn& show) {
  const EngineFindings found = find_engine(search);
  if (log) {
    log(LogLevel::Info, extension_report_line(found, search.extension));
    if (!found.engine) {
      log(LogLevel::Warn, std::string(kEngineName) + " не найден: LUMRA не сможет открыть окно без него");
    }
  }
  if (found.engine) return true;
  if (show) show(engine_missing_box(search.library));
  return false;
}

}  // namespace lumra::instance
