#pragma once

// Names shared by the GTK backend and the web-process extension, which meet
// only through the engine.
namespace lumra::platform::bridge {

// The browser's own script world (pages cannot see into it).
inline constexpr const char* kIsolatedWorld = "lumra";

// Extension to view: (s sender address, s text, b main frame, b privileged).
inline constexpr const char* kPageMessage = "lumra-page-message";
// Extension to view: (i process id) of the web process that renders it.
inline constexpr const char* kProcessId = "lumra-pid";
// Browser to extensions, and their initialisation data: the request rules.
inline constexpr const char* kRequestRules = "lumra-rules";

}  // namespace lumra::platform::bridge
