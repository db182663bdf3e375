/*
 * Downloads catalog list pages and script code, and turns a list page's HTML into CatalogScript
 * records by plain text search, with no HTML parser. refresh_catalog ties the parts together: the
 * limiter admits the call, catalog_list_url builds the address, the passed-in fetch loads it,
 * scrape_catalog_cards cuts the page into cards for read_card, and the result goes to
 * LiveCatalog::merge_scraped. Failures travel back as Russian text in std::expected, and the live
 * catalog is touched only once cards were found. The limiter's last admission time, under its own
 * mutex, is the state kept between calls.
 */
#include "userscripts/catalog_fetch.hpp"

#include <cstdio>
#include <map>
#include <unordered_set>

#include "base/http_client.hpp"
#include "base/json_value.hpp"
#include "base/text.hpp"
#include "base/web_number.hpp"
#include "userscripts/catalog_query.hpp"

namespace lumra::userscripts {

namespace {

// Drops what stands between "<" and the next ">", then joins the remaining words with single
// spaces: "<b>Dark</b>  mode" gives "Dark mode". An unclosed "<" swallows the rest, and tags alone
// give an empty string, which read_card takes as no name.
std::string strip_tags(std::string_view html) {
  std::string text;
  bool in_tag = false;
  for (char c : html) {
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<') {
      in_tag = true;
    } else {
      text += c;
    }
  }
  std::string out;
  for (auto word : base::split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// The code point of a numeric entity; "1F600" in base 16 gives 128512. No digits, a character
// outside the base, a surrogate or a value above 0x10FFFF give nothing, and decode_html_entities
// then leaves the entity as it stands.
std::optional<char32_t> entity_number(std::string_view digits, int base_) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (base::is_ascii_digit(c)) d = c - '0';
    else if (base_ == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base_ == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * base_ + d;
    // Tested after each digit, so the value fits 32 bits before the next multiplication and the
    // 64-bit type can't overflow, however many digits come.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// The text after the first `marker`, from the next ">" to `end_tag`.
std::optional<std::string_view> text_after(std::string_view card, std::string_view marker, std::string_view end_tag) {
  const auto at = card.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  // Starts behind the marker, so further attributes of the opening tag are skipped up to its ">".
  const auto gt = card.find('>', at + marker.size());
  if (gt == std::string_view::npos) return std::nullopt;
  const auto end = card.find(end_tag, gt + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return card.substr(gt + 1, end - gt - 1);
}

// Expects a JSON object whose string values are the names: {"7":"A","9":"B"} gives "A, B". A
// missing attribute or malformed JSON costs the author text, not the card.
std::string authors_of(std::string_view card) {
  auto attr = html_attr_value(card, "data-script-authors");
  if (!attr) return {};
  auto parsed = json::parse_value(*attr);
  if (!parsed || !parsed->is_object()) return {};
  std::string out;
  for (const auto& [key, value] : parsed->items()) {  // keys in byte order
    if (!value.is_string()) continue;
    if (!out.empty()) out += ", ";
    out += value.get<std::string>();
  }
  return out;
}

// An id that parses and a non-empty name are required; without them the card is dropped. Other
// fields have fallbacks, so a card with less markup still gets through.
std::optional<CatalogScript> read_card(std::string_view card, std::string_view site, std::string_view code_host) {
  auto id_text = html_attr_value(card, "data-script-id");
  if (!id_text) return std::nullopt;
  auto id = parse_catalog_u64(*id_text);
  if (!id) return std::nullopt;
  CatalogScript s;
  s.id = *id;
  if (auto name = html_attr_value(card, "data-script-name")) s.name = strip_tags(*name);
  if (s.name.empty()) {
    if (auto link = text_after(card, "class=\"script-link\"", "</a>")) s.name = strip_tags(*link);
  }
  if (s.name.empty()) return std::nullopt;
  if (auto d = text_after(card, "class=\"script-description\"", "</p>")) s.description = strip_tags(*d);
  s.author = authors_of(card);
  // An empty attribute names no code: the card's own address stands in.
  const auto code_url = html_attr_value(card, "data-code-url");
  s.code_url = code_url && !code_url->empty()
                   ? *code_url
                   : std::string(code_host) + "/scripts/" + std::to_string(s.id) + "/script.user.js";
  s.url = std::string(site) + "/en/scripts/" + std::to_string(s.id);
  // The href is searched from the link's class onward, so an earlier link in the card is not
  // taken. A path such as "/en/scripts/7-x" gets the site in front; without an href the address
  // built from the id stays.
  if (auto link = card.find("class=\"script-link\""); link != std::string_view::npos) {
    if (auto href = html_attr_value(card.substr(link), "href")) {
      s.url = href->starts_with("http") ? *href : std::string(site) + *href;
    }
  }
  s.version = html_attr_value(card, "data-script-version").value_or("");
  s.created = html_attr_value(card, "data-script-created-date").value_or("");
  s.updated = html_attr_value(card, "data-script-updated-date").value_or("");
  if (auto r = html_attr_value(card, "data-script-rating-score")) {
    if (auto v = base::parse_web_double(*r)) s.rating = *v;
  }
  // A count that does not parse becomes 0 and does not cost the card.
  s.total = parse_catalog_u64(html_attr_value(card, "data-script-total-installs").value_or("")).value_or(0);
  s.daily = parse_catalog_u64(html_attr_value(card, "data-script-daily-installs").value_or("")).value_or(0);
  return s;
}

}  // namespace

// The status is judged before the body is handed out, so the text of an HTTP error page is never
// returned as a list page or as script code.
std::expected<std::string, std::string> fetch_catalog_any_scheme(std::string_view url, std::size_t max_bytes,
                                                                 int timeout_seconds) {
  base::HttpRequest request;
  request.url = std::string(url);
  request.user_agent = std::string(kCatalogUserAgent);
  request.timeout = std::chrono::seconds(timeout_seconds);
  request.max_body_bytes = max_bytes;
  request.max_redirects = 5;
  auto response = base::http_fetch(request);
  if (!response) {
    if (response.error().kind == base::HttpErrorKind::too_large) {
      // A cut script would install a broken file: too long is a failure.
      return std::unexpected("Ответ Greasy Fork больше " + std::to_string(max_bytes) + " байт.");
    }
    return std::unexpected("Нет связи с Greasy Fork: " + response.error().reason);
  }
  const long status = response->status;
  // These two codes have a text of their own and must be tested before the general case below,
  // which would catch them too.
  if (status == 403 || status == 503) {
    return std::unexpected("Greasy Fork закрыт проверкой Cloudflare (HTTP " + std::to_string(status) +
                           "). Показан встроенный каталог.");
  }
  if (status >= 400) return std::unexpected("Greasy Fork ответил кодом " + std::to_string(status) + ".");
  if (!base::is_valid_utf8(response->body)) return std::unexpected("Ответ Greasy Fork не в UTF-8.");
  // The body is a member of `response`, not a local variable, so without std::move it would be
  // copied.
  return std::move(response->body);
}

std::expected<std::string, std::string> fetch_catalog(std::string_view url, std::size_t max_bytes,
                                                      int timeout_seconds) {
  if (!url.starts_with("https://")) return std::unexpected("Разрешены только https-адреса.");
  return fetch_catalog_any_scheme(url, max_bytes, timeout_seconds);
}

// One pass from left to right; decoded text is not looked at again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string decode_html_entities(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    const auto semi = text.find(';', i + 1);
    std::optional<std::string> replacement;
    if (semi != std::string_view::npos) {
      const std::string_view name = text.substr(i + 1, semi - i - 1);
      // With more than 12 bytes in between, the ";" is taken to belong to something further on,
      // and the "&" is plain text.
      if (!name.empty() && name.size() <= 12) {
        if (name == "lt") replacement = "<";
        else if (name == "gt") replacement = ">";
        else if (name == "amp") replacement = "&";
        else if (name == "quot") replacement = "\"";
        else if (name == "apos" || name == "#39") replacement = "'";
        else if (name == "nbsp") replacement = " ";
        else if (name.starts_with("#x") || name.starts_with("#X")) {
          if (auto cp = entity_number(name.substr(2), 16)) base::append_utf8(replacement.emplace(), *cp);
        } else if (name.starts_with('#')) {
          if (auto cp = entity_number(name.substr(1), 10)) base::append_utf8(replacement.emplace(), *cp);
        }
      }
    }
    if (replacement) {
      out += *replacement;
      i = semi + 1;
    } else {
      out += '&';
      // Only the "&" is passed over, so an entity before that same ";" is still found: in "a & b
      // &lt; c" the first "&" stays and "&lt;" becomes "<".
      ++i;
    }
  }
  return out;
}

// Finds the first place where the name is directly followed by an equals sign and a double quote;
// other ways of quoting are not recognised. An empty value gives an empty string, an absent or
// unclosed one gives nothing.
std::optional<std::string> html_attr_value(std::string_view html, std::string_view attr) {
  const std::string needle = std::string(attr) + "=\"";
  const auto at = html.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const auto start = at + needle.size();
  const auto end = html.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return decode_html_entities(html.substr(start, end - start));
}

// Steps from one id attribute to the next and widens each to its list item. With "<li" at 100, the
// attribute at 140 and "</li>" at 900, the card is bytes 100 to 899 and the search goes on at 900.
std::vector<CatalogScript> scrape_catalog_cards(std::string_view page, std::string_view site,
                                                std::string_view code_host) {
  std::vector<CatalogScript> cards;
  std::unordered_set<std::uint64_t> seen;
  std::size_t from = 0;
  while (from < page.size()) {
    const auto attr = page.find("data-script-id=\"", from);
    if (attr == std::string_view::npos) break;
    // Only the text since the last card is searched backwards, so an "<li" of a card already
    // handled can't be picked up. Without one the card starts at the id attribute.
    const std::string_view rest = page.substr(from, attr - from);
    const auto li = rest.rfind("<li");
    const std::size_t begin = li == std::string_view::npos ? attr : from + li;
    auto close = page.find("</li>", begin);
    const std::size_t end = close == std::string_view::npos ? page.size() : close;
    // A card that ends before its own id attribute (an empty <li>) still
    // moves the search past that attribute.
    from = std::max(end, attr + 1);
    auto card = read_card(page.substr(begin, std::max(end, attr + 1) - begin), site, code_host);
    // The id enters `seen` only when the card could be read, so a broken card does not shut out a
    // later good one with the same id.
    if (card && seen.insert(card->id).second) cards.push_back(std::move(*card));
  }
  return cards;
}

// The text is trimmed and encoded byte by byte: "dark mode" becomes "dark+mode", a "+" becomes
// "%2B" and "я", two bytes in UTF-8, becomes "%D1%8F".
std::string catalog_list_url(std::string_view site, std::string_view query) {
  const std::string_view q = base::trim(query);
  if (q.empty()) return std::string(site) + "/en/scripts?sort=total_installs";
  std::string encoded;
  for (char c : q) {
    if (base::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else if (c == ' ') {
      encoded += '+';
    } else {
      char hex[4];
      // Without the cast a negative char would be widened to int and print as eight hex digits
      // instead of two.
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      encoded += hex;
    }
  }
  return std::string(site) + "/en/scripts?q=" + encoded + "&sort=total_installs";
}

// An empty clock is replaced, so admit can call now_ without a test. The default is steady: a
// change of the system time neither shortens nor prolongs the wait.
CatalogRefreshLimiter::CatalogRefreshLimiter(Clock now)
    : now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })) {}

std::optional<std::string> CatalogRefreshLimiter::admit() {
  // Held over the test and the new stamp, so of two calls at the same moment only one gets
  // through.
  std::lock_guard lock(lock_);
  const auto now = now_();
  if (last_) {
    // Whole seconds, rounded down: 119.9 counts as 119 and the text names a wait of 1 second,
    // never 0.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *last_).count();
    if (elapsed < 120) {
      return "Каталог уже обновлялся. Повторить можно через " + std::to_string(120 - elapsed) + " с.";
    }
  }
  // Only an admitted call moves the stamp; refused ones do not prolong the wait.
  last_ = now;
  return std::nullopt;
}

std::expected<std::uint64_t, std::string> refresh_catalog(LiveCatalog& catalog, CatalogRefreshLimiter& limiter,
                                                          const CatalogFetch& fetch,
                                                          const CatalogEndpoints& endpoints, std::string_view query) {
  if (auto refused = limiter.admit()) return std::unexpected(std::move(*refused));
  auto page = fetch(catalog_list_url(endpoints.site, query), kCatalogPageLimit, 25);
  if (!page) return std::unexpected(std::move(page.error()));
  // Such a page can come with a status below 400, which the fetch lets pass. It is tested before
  // scraping so that the user reads this reason and not that no cards were found.
  const std::string lowered = base::to_lower(*page);
  for (std::string_view marker : {"just a moment", "challenge-platform", "cf-chl", "один момент"}) {
    if (lowered.find(marker) != std::string::npos) {
      return std::unexpected("Greasy Fork закрыт проверкой Cloudflare. Встроенный каталог остался доступен.");
    }
  }
  auto cards = scrape_catalog_cards(*page, endpoints.site, endpoints.code_host);
  // merge_scraped would stamp and rewrite the cache even for an empty list, so the refresh ends
  // before it.
  if (cards.empty()) {
    return std::unexpected("На странице Greasy Fork не нашлось карточек скриптов. Встроенный каталог не изменён.");
  }
  return catalog.merge_scraped(cards);
}

}  // namespace lumra::userscripts
