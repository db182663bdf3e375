#pragma once

// Records that travel inside an AppEvent but belong to the features that
// produce them. They are plain values here; each moves to its feature's
// module when that lands, and this header then only re-exports it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "downloads/download_events.hpp"

namespace lumra::app {

// --- Downloads --------------------------------------------------------------

// The download module's reports, as the hub receives them.
using DownloadStarted = lumra::downloads::DownloadStarted;
using DownloadBlocked = lumra::downloads::DownloadBlocked;
using DownloadState = lumra::downloads::DownloadState;
using DownloadEvent = lumra::downloads::DownloadEvent;

// --- Update check -----------------------------------------------------------

struct ReleaseInfo {
  std::string tag;
  std::string name = "LUMRA";
  std::string page_url;
  std::string notes;
  std::optional<std::string> installer_url;
  std::uint64_t size_mb = 0;
};

// --- Private network --------------------------------------------------------

// A started Tor program. Owning the process (ending it when dropped) is the
// private-network module's job; here it is only identified.
struct TorChild {
  int pid = -1;
};

struct TorStarted {
  TorChild child;
  std::uint16_t socks_port = 0;
};

// --- AI assistant -----------------------------------------------------------

struct AiAnswer {
  std::string answer;
  std::string model_label;
};

// --- Password manager -------------------------------------------------------

struct BreachEntry {
  std::uint64_t id = 0;     // the vault entry
  std::uint64_t count = 0;  // times the password was seen in known leaks
};

// --- Userscript catalog and installation ------------------------------------

struct CatalogScript {
  std::string id;
  std::string name;
  std::string source;
};

struct InstallCandidate {
  CatalogScript script;
  std::string preview_json;  // the preview object shown by the UI page
  std::string code{};        // what the confirmation installs
  std::string file{};
  std::string update_url{};
  std::uint64_t catalog_id = 0;
  std::string code_url{};  // where the code came from; a saved copy updates from there
};

struct DownloadedScript {
  std::string name;
  std::string path;
};

}  // namespace lumra::app
