/*
 * Reports faults that end the program. install_panic_hook puts terminate_hook in place; when the
 * runtime calls it, describe_exception turns the current exception into a message and perhaps a
 * location, panic_hook_body logs these and the stack, and the earlier handler then runs. Two
 * atomic flags keep the installing and the hook's own report to one time each.
 */
#include "base/log_panic.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "base/log.hpp"
#include "base/version.hpp"

namespace lumra::base {
namespace {

constexpr std::string_view kUnknownPanic = "неизвестная паника";
constexpr int kMaxFrames = 64;

std::terminate_handler g_previous_hook = nullptr;
std::atomic<bool> g_hook_installed{false};
std::atomic<bool> g_hook_entered{false};

// backtrace_symbols gives "binary(mangled+0x1a) [0x...]"; the mangled name
// is replaced by its readable form when it demangles.
std::string demangle_frame(const char* frame) {
  std::string text(frame);
  const std::size_t open = text.find('(');
  const std::size_t plus = text.find('+', open == std::string::npos ? 0 : open);
  // A frame without a name, such as binary(+0x1a), has the plus right after the bracket and is
  // returned unchanged.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
  const std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = -1;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !readable) return text;
  return text.substr(0, open + 1) + readable.get() + text.substr(plus);
}

[[noreturn]] void terminate_hook() {
  // A fault inside the hook itself must not loop back into it.
  if (!g_hook_entered.exchange(true)) {
    const PanicInfo info = describe_exception(std::current_exception());
    panic_hook_body(info.message, info.location ? *info.location : std::string(kUnknownLocation));
  }
  // A terminate handler must not return, so abort() ends the process when there is no earlier
  // handler or it comes back.
  if (g_previous_hook != nullptr) g_previous_hook();
  std::abort();
}

}  // namespace

void panic(const std::string& message, std::source_location where) { throw Panic(message, where); }

std::string format_location(const std::source_location& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
         std::to_string(where.column());
}

PanicInfo describe_exception(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined; it is null when std::terminate was called with
  // no exception in flight.
  if (!error) return {std::string(kUnknownPanic), std::nullopt};
  try {
    std::rethrow_exception(error);
  } catch (const Panic& panic) {
    // Panic derives from std::runtime_error, so it must be caught before std::exception or its
    // location would be lost.
    return {panic.what(), format_location(panic.where())};
  } catch (const std::exception& exception) {
    return {exception.what(), std::nullopt};
  } catch (const char* text) {
    return {text != nullptr ? std::string(text) : std::string(kUnknownPanic), std::nullopt};
  } catch (const std::string& text) {
    return {text, std::nullopt};
  } catch (...) {
    return {std::string(kUnknownPanic), std::nullopt};
  }
}

std::string capture_backtrace(int skip_frames) {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  // backtrace_symbols returns one allocated block that holds the strings too, so a single free
  // releases it; when it gives null, the frames print as "?".
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
  std::string text;
  for (int i = skip_frames; i < count; ++i) {
    if (!text.empty()) text += "\r\n";
    text += "  " + std::to_string(i - skip_frames) + ": ";
    text += symbols ? demangle_frame(symbols.get()[i]) : std::string("?");
  }
  return text;
}

void panic_hook_body(std::string_view message, std::string_view location) noexcept {
  try {
    write_log_line(LogLevel::Error, "ПАНИКА v" + std::string(kVersion) + ": " + std::string(message) + " | " +
                                        std::string(location));
    // The 2 is for the frames of capture_backtrace and this function. The message was logged
    // first, so a failure while taking the stack does not cost it.
    write_log_line(LogLevel::Error, "backtrace:\r\n" + capture_backtrace(2));
  } catch (...) {
    // Out of memory while reporting a panic: the report is lost.
  }
}

void install_panic_hook() {
  // A second set_terminate would return terminate_hook itself as the earlier handler, and the hook
  // would then call itself without end.
  if (g_hook_installed.exchange(true)) return;
  g_previous_hook = std::set_terminate(terminate_hook);
}

}  // namespace lumra::base
