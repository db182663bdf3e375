/*
 * Ties a warning page to its view, pane and diverted host through a random nonce.
 * register_warning_page stores one record in the bridge and returns the nonce, from_warning_page
 * checks later messages against it, and forget_warning_page drops it.
 */
#include <openssl/crypto.h>

#include "app/router/router_parts.hpp"
#include "base/crypto_random.hpp"
#include "base/url.hpp"

namespace lumra::app::router {
namespace {

std::string fresh_nonce() {
  static constexpr char kHex[] = "0123456789abcdef";
  auto bytes = base::random_bytes(16);
  if (!bytes) throw std::runtime_error("no random bytes for the warning page: " + bytes.error());
  std::string out;
  // Two hex digits per byte, high half first: 0xA7 becomes a7, and 16 bytes make 32 characters.
  for (std::uint8_t b : *bytes) out += {kHex[b >> 4], kHex[b & 15]};
  return out;
}

}  // namespace

std::string register_warning_page(state::BridgeState& bridge, std::uint64_t view_id, bool pane,
                                  std::string_view diverted_url) {
  state::WarningRecord record{view_id, pane, fresh_nonce(), base::host_of_url(diverted_url).value_or("")};
  std::string nonce = record.nonce;
  bridge.warning = std::move(record);
  return nonce;
}

void forget_warning_page(state::BridgeState& bridge, std::uint64_t view_id) {
  if (bridge.warning && bridge.warning->view_id == view_id) bridge.warning.reset();
}

bool context_link_openable(std::string_view target, std::string_view page_url) {
  if (target.starts_with("http://") || target.starts_with("https://")) return true;
  return target.starts_with("file://") && page_url.starts_with("file://");
}

namespace parts {

bool from_warning_page(const Message& m) {
  const auto& w = m.bridge.warning;
  if (!w || w->view_id != m.sender.view_id || w->pane != m.sender.pane) return false;
  const std::string nonce = text_member(m.body, "nonce");
  // CRYPTO_memcmp takes one length for both buffers, so sizes are compared first; its time does
  // not depend on where the bytes differ.
  return nonce.size() == w->nonce.size() && CRYPTO_memcmp(nonce.data(), w->nonce.data(), nonce.size()) == 0;
}

}  // namespace parts
}  // namespace lumra::app::router
