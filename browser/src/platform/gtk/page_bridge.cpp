#include <string>

#include "platform/gtk/gtk_internal.hpp"

namespace lumra::platform::gtk {
namespace {

// `window.ipc.postMessage(text)` over the world's script message handler.
// The handler and the helpers are captured at document start, so page code
// that runs later cannot redirect them; the sender's address is read from
// `location`, which pages cannot redefine.
std::string shim_for(const std::string& handler) {
  return R"JS((function () {
  var w = window.webkit, h = w && w.messageHandlers && w.messageHandlers[")JS" +
         handler + R"JS("];
  if (!h || window.ipc) return;
  var post = h.postMessage.bind(h), S = String, loc = window.location;
  var ipc = Object.freeze({ postMessage: function (text) { post({ t: S(text), u: S(loc.href) }); } });
  Object.defineProperty(window, "ipc", { value: ipc, writable: false, configurable: false, enumerable: false });
})();)JS";
}

}  // namespace

std::string page_world_shim() { return shim_for(kPageHandler); }
std::string isolated_world_shim() { return shim_for(kPrivilegedHandler); }

}  // namespace lumra::platform::gtk
