#pragma once

// The browser's end of the page password script: checks each message, asks
// the vault, and answers by calling window.__lumraPw in the same tab.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace lumra::app {
struct App;
struct SavePrompt;
}

namespace lumra::app::passwords {

// The page password script as it joins the isolated world's bundle.
[[nodiscard]] std::string page_password_script();

// One message of the page password script, from the tab whose web view id
// is `view_id`. A message without the bridge secret, from an unknown tab, or
// naming another origin than the tab's page is dropped without a trace.
void handle_password_bridge(App& app, std::uint64_t view_id, const nlohmann::json& message);

// A tab's page finished loading: a pending save offer of that tab is shown
// again on the same origin, and dropped on another.
void offer_password_save(App& app, std::uint64_t view_id);

// Names a save offer in the view model (by the instant it was made): the
// user's answers in the offer's panel name the offer they showed, and an
// offer that has been replaced since is left alone.
[[nodiscard]] std::uint64_t offer_serial(const SavePrompt& prompt);
void save_offered(App& app, std::uint64_t serial);
void never_offered(App& app, std::uint64_t serial);
void dismiss_offered(App& app, std::uint64_t serial);

// The account list's generator row: a strong password into the field whose
// key the user clicked in the active tab.
void generate_in_page(App& app);

// Fills one saved login into the active tab (the panel's fill commands).
void vault_fill(App& app, std::uint64_t id);
void vault_fill_current(App& app);

}  // namespace lumra::app::passwords
