#pragma once

#include <webkit2/webkit-web-extension.h>

namespace lumra::web_extension {

// Gives every frame, in the page world and in the browser's isolated world,
// a native `window.ipc.postMessage(text)`. Each message goes to the view
// with the address of the frame that really sent it, whether that frame is
// the main frame, and which world it came from; page code can neither
// replace the function nor claim another sender.
void install_page_bridge(WebKitWebExtension* extension);

}  // namespace lumra::web_extension
