#pragma once

// Tools that act on the active tab's page: saving it (capture.hpp), its
// translation in a new tab and a QR code of its address.

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::page_tools {

// The page tools' and capture commands; false for any other name.
[[nodiscard]] bool run_page_tool_command(App& app, const chrome::ChromeCommand& c);

// The translation of an http(s) page into `lang` (already normalised): the
// proxy form for a plain host, the service's page form for a host with a
// port or user info. None for any other address.
[[nodiscard]] std::optional<std::string> translate_address(std::string_view url, std::string_view lang);

// The QR code (error correction M) of the address's bytes as an SVG
// document; none when the address is too long for a QR code.
[[nodiscard]] std::optional<std::string> qr_svg(std::string_view address);

void translate_page(App& app, std::string_view lang);
void show_page_qr(App& app);

}  // namespace lumra::app::page_tools
