#pragma once

#include <exception>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumra::base {

// A panic is a fault, not a failure: a C++ exception that escapes a handler,
// or std::terminate. Code that must give up raises one with panic(), which
// records where it happened.
class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, std::source_location where)
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void panic(const std::string& message,
                        std::source_location where = std::source_location::current());

// What a panic's log line says about it.
struct PanicInfo {
  std::string message;                  // "неизвестная паника" unless the payload is a text
  std::optional<std::string> location;  // "file:line:column" when known
};

// The text of an exception: what() of a std::exception, a thrown C string or
// std::string; anything else (or no exception) is "неизвестная паника".
// A Panic also gives its location.
[[nodiscard]] PanicInfo describe_exception(std::exception_ptr error);

// "{file}:{line}:{column}".
[[nodiscard]] std::string format_location(const std::source_location& where);

// The location text used when none is known.
inline constexpr std::string_view kUnknownLocation = "место неизвестно";

// The calling thread's stack, one frame per line (CR LF between lines), with
// demangled names where the program exports them.
[[nodiscard]] std::string capture_backtrace(int skip_frames = 1);

// Writes ERROR "ПАНИКА v1.3.2: {message} | {location}" and ERROR
// "backtrace:\r\n{frames}" of the calling thread. Also what the event loop's
// guard calls for a panic it has caught.
void panic_hook_body(std::string_view message, std::string_view location) noexcept;

// Installs the terminate hook once: it logs the current exception through
// panic_hook_body and then runs the hook that was installed before (the
// standard one reports to stderr and aborts). A second call does nothing.
void install_panic_hook();

}  // namespace lumra::base
