/*
 * Carries out the page tool commands on the active tab. run_page_tool_command picks the tool by
 * name: captures go to capture.cpp, translation and the QR code are done here, and a remaining
 * name is looked up among the page scripts. translate_address and qr_svg compute their results
 * from their arguments alone, while translate_page and show_page_qr check the tab, change the
 * app's state and finish by pushing the UI.
 */
#include "app/page_tools/page_tools.hpp"

#include <qrencode.h>

#include <algorithm>
#include <memory>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/page_tools/capture.hpp"
#include "app/page_tools/page_scripts.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/text.hpp"
#include "storage/normalize_inputs.hpp"

namespace lumra::app::page_tools {
namespace {

// The web translation service, reached by address only.
constexpr std::string_view kTranslateProxyDomain = "translate.goog";
// Used when the host cannot be written as a proxy subdomain because a port or user info is
// attached.
constexpr std::string_view kTranslateServiceDomain = "translate.google.com";
constexpr const char* kNoPage = "Сначала открой страницу.";

void push(App& app) { chrome::sync_chrome_ui(app); }

// Works byte by byte, so UTF-8 text comes out as one escape per byte: "/" gives %2F and "б" gives
// %D0%B1. The loop variable must be unsigned, or bytes above 127 could turn into negative indexes
// into kHex.
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> translate_address(std::string_view url, std::string_view lang) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::nullopt;
  const std::size_t start = url.find("://") + 3;
  const std::string_view after = url.substr(start);
  // The authority ends at the first of these characters. With none of them the rest of the address
  // is all authority, and the path is taken as "/".
  const std::size_t end = after.find_first_of("/?#");
  const std::string_view authority = after.substr(0, end);
  const std::string_view rest = end == std::string_view::npos ? std::string_view() : after.substr(end);
  if (authority.find_first_of(":@") == std::string_view::npos) {
    std::string host = base::to_ascii_lower(std::string(authority));
    std::ranges::replace(host, '.', '-');
    std::string path = rest.empty() ? "/" : rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
    const char joint = path.find('?') == std::string::npos ? '?' : '&';
    return "https://" + host + "." + std::string(kTranslateProxyDomain) + path + joint +
           "_x_tr_sl=auto&_x_tr_tl=" + std::string(lang) + "&_x_tr_hl=ru";
  }
  // The address is encoded whole, so its own "?" and "&" stay inside the u parameter instead of
  // ending it.
  return "https://" + std::string(kTranslateServiceDomain) + "/translate?hl=ru&sl=auto&tl=" + std::string(lang) +
         "&u=" + percent_encode(url);
}

// Version 0 lets the library pick the smallest code that holds the bytes. The unique_ptr frees the
// code with QRcode_free on each way out, and a null code means the bytes could not be encoded.
std::optional<std::string> qr_svg(std::string_view address) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(address.size()), reinterpret_cast<const unsigned char*>(address.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  if (!code) return std::nullopt;
  // Blank modules left on each side, which scanners need to find the edge of the code.
  constexpr int kQuiet = 4;
  const int modules = code->width;
  const int n = modules + 2 * kQuiet;
  // Pixels per module, rounded up so that the picture is at least 240 wide. A code of 21 modules
  // has n = 29 with its margins, so s = 268 / 29 = 9 and the side is 261.
  const int s = std::max((240 + n - 1) / n, 1);
  const std::string side = std::to_string(n * s);
  std::string svg = "<?xml version=\"1.0\" standalone=\"yes\"?>";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + side + "\" height=\"" + side +
         "\" viewBox=\"0 0 " + side + " " + side + "\" shape-rendering=\"crispEdges\">";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + side + "\" height=\"" + side + "\" fill=\"#ffffff\"/>";
  svg += "<path fill=\"#0b1019\" d=\"";
  const std::string step = std::to_string(s);
  for (int row = 0; row < modules; ++row) {
    for (int col = 0; col < modules; ++col) {
      // The lowest bit of a module's byte says whether it is dark; the other bits describe its
      // role in the code and must be masked off.
      if ((code->data[row * modules + col] & 1) == 0) continue;
      const std::string x = std::to_string((col + kQuiet) * s);
      const std::string y = std::to_string((row + kQuiet) * s);
      // One closed square per dark module: with s = 9 the top left one is "M36 36h9v9H36V36".
      svg += "M" + x + " " + y + "h" + step + "v" + step + "H" + x + "V" + y;
    }
  }
  svg += "\"/></svg>";
  return svg;
}

// The address is worked out before the settings are touched, so a page that cannot be translated
// leaves the remembered language as it was.
void translate_page(App& app, std::string_view lang_text) {
  Tab* tab = tabs::active_tab(app.tabs);
  if (tab == nullptr) {
    app.status = kNoPage;
    return push(app);
  }
  const std::string lang = storage::normalize_lang_code(lang_text);
  auto address = translate_address(tab->url, lang);
  if (address && app.translate_base) {
    // Tests keep the same address shape on a local stand-in.
    const std::size_t path = address->find('/', address->find("://") + 3);
    *address = *app.translate_base + (path == std::string::npos ? "/" : address->substr(path));
  }
  if (!address) {
    app.status = "Перевод работает только для обычных сайтов.";
    return push(app);
  }
  // The store is written to disk only when the language really changed.
  if (lang != app.store.settings.translate_lang) {
    app.store.settings.translate_lang = lang;
    profile_store::save_store(app.store);
  }
  app.ui.open_panel.reset();
  (void)tabs::new_tab_full(app, *address, true, false, false, false);
  app.status = "Открываю перевод (" + lang + ") в Google Translate.";
  push(app);
}

// The address is kept beside its picture in page_qr, so the panel's record still names the encoded
// page if the tab moves on. It is stored before the panel opens and the layout and UI are updated.
void show_page_qr(App& app) {
  Tab* tab = tabs::active_tab(app.tabs);
  if (tab == nullptr) {
    app.status = kNoPage;
    return push(app);
  }
  const std::string address = tab->url;
  if (address.empty() || address.starts_with("lumra://") || address == "about:blank") {
    app.status = "Для внутренней страницы QR не нужен.";
    return push(app);
  }
  auto svg = qr_svg(address);
  if (!svg) {
    app.status = "Не удалось собрать QR-код: адрес слишком длинный.";
    return push(app);
  }
  app.tabs.page_qr = std::make_pair(address, std::move(*svg));
  app.ui.open_panel = "qr";
  tabs::relayout(app);
  app.status = "QR-код готов. Наведи камеру телефона.";
  push(app);
}

bool run_page_tool_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name == "screenshot") {
    capture_full_page(app);
  } else if (c.name == "savePage") {
    start_page_save(app);
  } else if (c.name == "translate") {
    translate_page(app, c.text("lang").value_or(""));
  } else if (c.name == "qr") {
    show_page_qr(app);
  } else if (auto script = page_script_of(c.name)) {
    run_page_script(app, *script);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::page_tools
