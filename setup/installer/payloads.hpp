#pragma once

#include <span>

#include "setup/payload.hpp"

namespace lumra::setup {

// The browser, its web-process extension and its icon, carried inside the
// installer (generated at build time).
std::span<const Payload> embedded_payloads();

}  // namespace lumra::setup
