#pragma once

// The music proxy's panel commands: "proxy" stores and switches the proxy,
// "proxyTest" checks that its address takes connections.

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::net {

// Stores the panel's fields in the settings (each member optional).
void set_proxy_from_message(App& app, const chrome::ChromeCommand& c);
// "proxy" and "proxyTest"; false for other commands.
bool run_music_proxy_command(App& app, const chrome::ChromeCommand& c);

}  // namespace lumra::app::net
