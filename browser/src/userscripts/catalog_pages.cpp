/*
 * Builds the HTML pages shown while a userscript is installed from an address. build_install_page
 * picks the page by the record's phase: loading, confirmation, failure or success. Each goes
 * through document, which joins styles, body and script, and talks back through the send function
 * of send_script, whose messages carry the record's token. The confirmation page is the large one:
 * it adds the rights, what an update newly asks for, a line diff against the installed code and a
 * source preview. No state is kept; the pages are functions of their arguments.
 */
#include "userscripts/catalog_pages.hpp"

#include <algorithm>
#include <cstdio>

#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace lumra::userscripts {

namespace {

// Limits the source preview only; the size shown and the code installed are those of the whole
// file.
constexpr std::size_t kPreviewBytes = 524'288;
// Bounds the diff table, which grows with the product of both line counts: at 1200 lines each it
// has 1201 * 1201 cells of two bytes, about 2.9 MB.
constexpr std::size_t kDiffMaxLines = 1200;
// For the old and new code together, as comparing lines costs time by their length too.
constexpr std::size_t kDiffMaxBytes = 600'000;
// Applied after the diff is worked out, so it limits the page and not the work.
constexpr std::size_t kDiffShownLines = 500;

// Dark colours are the default and the body.light rules override them, so a new coloured rule
// needs its light twin.
constexpr std::string_view kBaseStyle =
    "*{box-sizing:border-box}body{margin:0;font:14px \"Segoe UI\",system-ui,sans-serif;background:#070a10;"
    "color:#e9eefb}body.light{background:#f4f7fb;color:#1b2436}"
    ".sub,.meta,.note,.pt{color:#8d9ab3}body.light .sub,body.light .meta,body.light .note,body.light .pt{color:#5b6882}"
    "button{font:inherit;padding:9px 18px;border-radius:10px;cursor:pointer;background:#142033;"
    "border:1px solid #223149;color:#b9d8ea}body.light button{background:#eef3fa;border-color:#d9e2ef;color:#2c3c55}"
    "button.primary{background:linear-gradient(135deg,#4fd1ff,#8b7cff);color:#061019;border:0;font-weight:600}"
    "button:disabled{opacity:.45;cursor:default}"
    ".err{background:rgba(255,107,129,.12);border:1px solid rgba(255,107,129,.35);color:#ff9eae;border-radius:10px;"
    "padding:10px 12px;margin:10px 0;white-space:pre-wrap}body.light .err{background:#fff2f4;color:#a3243a}"
    ".mono{font:11px Consolas,\"Cascadia Mono\",monospace}"
    ".center{max-width:620px;margin:0 auto;padding:80px 24px;text-align:center;display:flex;flex-direction:column;"
    "align-items:center;gap:14px}.center p{max-width:560px;margin:0}"
    ".addr{max-width:600px;width:100%;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;background:#0d121b;"
    "border:1px solid #1c2637;border-radius:10px;padding:8px 12px}"
    "body.light .addr{background:#fff;border-color:#dfe6f1}.row{display:flex;gap:10px;justify-content:center}";

// Some classes are set from code: add, del and ctx by code_diff_block, and k, s, c and n by the
// highlighter in kPageScript. Renaming one here means renaming it there.
constexpr std::string_view kConfirmStyle =
    ".wrap{max-width:920px;margin:0 auto;padding:28px 24px}.head{display:flex;gap:14px;align-items:center}"
    ".icon{width:48px;height:48px;border-radius:14px;background:#142033;display:grid;place-items:center;"
    "font-size:26px}h1{margin:0;font-size:22px}.card{background:#0d121b;border:1px solid #1c2637;"
    "border-radius:14px;padding:18px;margin-top:18px}body.light .card{background:#fff;border-color:#dfe6f1}"
    ".title{font-size:20px;font-weight:700}.desc{white-space:pre-wrap;margin:10px 0}"
    ".warn,.card.grow{background:rgba(255,171,0,.1);border:1px solid rgba(255,171,0,.35);color:#ffcb66;"
    "border-radius:10px;padding:8px 12px;margin:8px 0}body.light .warn{background:#fff8e6;color:#8a5b00}"
    "body.light .card.grow{background:#fffaf0;color:#8a5b00}.h{font-weight:700;margin:14px 0 6px}"
    ".perm{margin:10px 0}.perm .code{font:11px Consolas,\"Cascadia Mono\",monospace;background:#0a0f17;"
    "color:#bfe9ff;border-radius:6px;padding:4px 8px;margin:3px 0;word-break:break-all}"
    "body.light .perm .code{background:#f7f9fc;color:#0e5f86}.rowline{margin:6px 0}"
    ".diff{max-height:420px;overflow:auto;font:11px Consolas,\"Cascadia Mono\",monospace}"
    ".dl{white-space:pre-wrap;padding:0 6px}.dl.add{background:rgba(52,199,123,.12);color:#7ee2ae}"
    ".dl.del{background:rgba(255,107,129,.11);color:#ff9eae}.dl.ctx{color:#8d9ab3}"
    "body.light .dl.add{background:#e9f9f0;color:#0f6b3c}body.light .dl.del{background:#fff0f2;color:#a3243a}"
    "body.light .dl.ctx{color:#5b6882}pre{max-height:460px;overflow:auto;tab-size:2;"
    "font:11px Consolas,\"Cascadia Mono\",monospace}.k{color:#c792ea}.s{color:#a5e075}"
    ".c{color:#6f7d95;font-style:italic}.n{color:#ffcb66}body.light .k{color:#7b3fbf}"
    "body.light .s{color:#227a35}body.light .c{color:#7a879b}body.light .n{color:#9a5b00}"
    "body.light button.primary{background:linear-gradient(135deg,#19a8e0,#6f5cff);color:#fff}"
    ".actions{display:flex;gap:10px;justify-content:flex-end;margin-top:16px}.check{display:block;margin-top:8px}";

// Defines TOKEN and send(action, extra) for the buttons. The fields of `extra` are assigned last,
// as with `grow` on install. The catch keeps a page opened without window.ipc from throwing on a
// click.
std::string send_script(std::string_view token) {
  return "const TOKEN=" + js_string_literal(token) +
         ";function send(action,extra){try{window.ipc.postMessage(JSON.stringify(Object.assign("
         "{tw:'userscriptPage',token:TOKEN,action:action},extra||{})));}catch(e){}}";
}

// Only the title is escaped here. Style, body and script go in as they are, so callers must escape
// outside text before they pass it. The script stands after the body because the highlighter runs
// at once and looks for an element in it.
std::string document(std::string_view title, bool light, std::string_view style, std::string_view body,
                     std::string_view script, bool dark_scheme = false) {
  std::string out = "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">";
  if (dark_scheme) out += "<meta name=\"color-scheme\" content=\"dark\">";
  out += "<title>" + html_escape(title) + "</title><style>";
  out += kBaseStyle;
  out += style;
  out += "</style></head><body class=\"";
  out += light ? "light" : "dark";
  out += "\">";
  out += body;
  out += "<script>";
  out += script;
  out += "</script></body></html>";
  return out;
}

// Views into `code`, which must outlive them. A final newline adds no empty line, so "a\n" and "a"
// both give one line, and empty code gives none.
std::vector<std::string_view> split_lines(std::string_view code) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < code.size()) {
    auto nl = code.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? code.size() : nl;
    std::string_view line = code.substr(start, end - start);
    // With the "\r" dropped, a change from CRLF to LF alone does not mark every line as changed.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The host is easier to judge than a long address; without a host the full address is shown.
std::string source_text(std::string_view url) {
  auto host = base::host_of_url(url);
  if (host && !host->empty()) return *host + " (прямая ссылка .user.js)";
  return std::string(url);
}

// Puts the arguments in place of "{}" in order. Inserted text is not searched again, a "{}"
// without an argument stays as it is and spare arguments are ignored.
std::string format_template(std::string_view text, std::initializer_list<std::string> args) {
  std::string out;
  auto it = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "{}" && it != args.end()) {
      out += *it++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string js_string_literal(std::string_view text) {
  // A JSON string; "</" is written "<\/" so that a text can never close the
  // page's script element.
  std::string literal = json::escape(text);
  // The backslash is added after the JSON escaping, which would otherwise escape the backslash
  // itself. In JavaScript "<\/" reads as "</", so the value stays the same.
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    out += literal[i];
    if (literal[i] == '<' && i + 1 < literal.size() && literal[i + 1] == '/') out += '\\';
  }
  return out;
}

// Adds one line to `out` for the entries of new_list that old_list lacks, or nothing when there
// are none. Case is ignored for ASCII letters, so a host in other capitals is not new. Entries
// that were dropped are not reported.
void collect_new_entries(std::string_view label, const std::vector<std::string>& old_list,
                         const std::vector<std::string>& new_list, std::vector<std::string>& out) {
  std::vector<std::string> fresh;
  for (const auto& entry : new_list) {
    if (std::ranges::none_of(old_list, [&](const std::string& o) { return base::equals_ignore_ascii_case(o, entry); })) {
      fresh.push_back(entry);
    }
  }
  if (fresh.empty()) return;
  std::string group = std::string(label) + ": ";
  for (std::size_t i = 0; i < fresh.size() && i < 6; ++i) {
    if (i > 0) group += ", ";
    group += fresh[i];
  }
  // Six are named and the rest counted: with 8 new entries the line ends in " и ещё 2".
  if (fresh.size() >= 7) group += " и ещё " + std::to_string(fresh.size() - 6);
  out.push_back(std::move(group));
}

// What an update asks for beyond the installed version, one line per kind of right. confirm_page
// relies on the empty result: it then shows no checkbox and leaves the install button enabled.
std::vector<std::string> permission_diff(const ScriptMeta& installed, const ScriptMeta& update) {
  auto urls = [](const ScriptMeta& m) {
    std::vector<std::string> out;
    for (const auto& r : m.requires_) out.push_back(r.url);
    return out;
  };
  std::vector<std::string> groups;
  collect_new_entries("Новые сайты", installed.matches, update.matches, groups);
  collect_new_entries("Новые сайты (@include)", installed.includes, update.includes, groups);
  collect_new_entries("Новые API", installed.grants, update.grants, groups);
  collect_new_entries("Новые домены @connect", installed.connects, update.connects, groups);
  collect_new_entries("Новые @require", urls(installed), urls(update), groups);
  return groups;
}

// An empty list gives no text at all, so the page has no heading without entries. At most 24 are
// shown: of 30, the last line reads "+ ещё 6".
std::string html_list_block(std::string_view title, const std::vector<std::string>& items) {
  if (items.empty()) return {};
  std::string out = "<div class=\"perm\"><div class=\"pt\">" + html_escape(title) + "</div>";
  for (std::size_t i = 0; i < items.size() && i < 24; ++i) out += "<div class=\"code\">" + html_escape(items[i]) + "</div>";
  if (items.size() >= 25) out += "<div class=\"note\">+ ещё " + std::to_string(items.size() - 24) + "</div>";
  return out + "</div>";
}

// Kilobytes are cut down and megabytes rounded to one digit: 1023 gives "1023 Б", 1536 gives "1
// КБ" and 1572864 gives "1.5 МБ".
std::string format_code_size(std::size_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " Б";
  if (bytes < 1'048'576) return std::to_string(bytes / 1024) + " КБ";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f МБ", static_cast<double>(bytes) / 1'048'576.0);
  return text;
}

// A line diff by longest common subsequence, as an open details block. Without old code there is
// nothing to compare and the block is left out; equal or very large code gets a note in place of
// lines.
std::string code_diff_block(std::string_view old_code, std::string_view new_code) {
  if (old_code.empty()) return {};
  std::string out = "<details open><summary>Изменения кода</summary>";
  if (old_code == new_code) return out + "<div class=\"note\">Код не изменился.</div></details>";
  const auto a = split_lines(old_code);
  const auto b = split_lines(new_code);
  // Must come before the table below is allocated, since the line counts set its size.
  if (a.size() > kDiffMaxLines || b.size() > kDiffMaxLines || old_code.size() + new_code.size() > kDiffMaxBytes) {
    return out + "<div class=\"note\">Код слишком большой для построчного diff. Сравни разрешения и исходный код "
                 "ниже.</div></details>";
  }
  const std::size_t w = b.size() + 1;
  // Cell i * w + j holds how many lines a from i on and b from j on have in common, in order. The
  // extra row and column stand for a text at its end and stay 0.
  std::vector<std::uint16_t> lcs((a.size() + 1) * w, 0);
  // Filled from the end, because a cell needs the ones below, to the right and diagonally after
  // it. The line limit keeps the values at 1200 or less, well within 16 bits.
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i * w + j] = a[i] == b[j] ? static_cast<std::uint16_t>(std::min<unsigned>(lcs[(i + 1) * w + j + 1] + 1u, 65535u))
                                    : std::max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
    }
  }
  struct Line {
    char kind;
    std::string_view text;
  };
  std::vector<Line> lines;
  // Walks from the top and takes the side that keeps more common lines. Old A, B, C against new A,
  // C, D gives A kept, B removed, C kept, D added.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      lines.push_back({' ', a[i]});
      // Both sides move on together; the table was built on the same comparison, so taking a match
      // at once loses no common line.
      ++i, ++j;
    } else if (lcs[(i + 1) * w + j] < lcs[i * w + j + 1]) {
      lines.push_back({'+', b[j++]});
    } else {
      // A tie goes here, so a replaced line shows the old text first and the new one below it.
      lines.push_back({'-', a[i++]});
    }
  }
  while (i < a.size()) lines.push_back({'-', a[i++]});
  while (j < b.size()) lines.push_back({'+', b[j++]});
  out += "<div class=\"diff\">";
  // Unchanged lines count towards the limit as well.
  for (std::size_t k = 0; k < lines.size() && k < kDiffShownLines; ++k) {
    const auto& l = lines[k];
    const char* cls = l.kind == '+' ? "add" : l.kind == '-' ? "del" : "ctx";
    const char* mark = l.kind == '+' ? "+" : l.kind == '-' ? "-" : "&nbsp;";
    // The mark is ready HTML and must not be escaped, or "&nbsp;" would show as text; the code
    // line must be.
    out += std::string("<div class=\"dl ") + cls + "\">" + mark + " " + html_escape(l.text) + "</div>";
  }
  if (lines.size() > kDiffShownLines) {
    out += "<div class=\"note\">Показаны первые " + std::to_string(kDiffShownLines) + " строк из " +
           std::to_string(lines.size()) + ". Полный код — ниже.</div>";
  }
  return out + "</div></details>";
}

// Shown while the download runs. The address is escaped because it goes into markup, and
// cancelling is the only action offered.
std::string build_install_loading_page(std::string_view token, std::string_view url, bool light) {
  const std::string body =
      "<div class=\"center\"><style>.ring{width:42px;height:42px;border-radius:50%;border:4px solid "
      "rgba(79,209,255,.2);border-top-color:#4fd1ff;animation:spin 1s linear infinite}@keyframes spin{to{transform:"
      "rotate(360deg)}}</style><div class=\"ring\"></div><h2>Скачиваю скрипт…</h2><p class=\"sub\">Проверяю метаданные "
      "и разрешения. Страница не устанавливает ничего без твоего клика.</p><div class=\"addr mono\">" +
      html_escape(url) + "</div><button id=\"cancel\" onclick=\"send('cancel')\">Отмена</button></div>";
  return document("Установка скрипта", light, "", body, send_script(token));
}

// Serves the failed phase and also a ready record without metadata. Both error and address are
// escaped. Unlike the loading page it offers a retry, which is sent as a message of its own.
std::string build_install_result_page(std::string_view token, std::string_view url, std::string_view error,
                                      bool light) {
  const std::string body =
      "<div class=\"center\"><div style=\"width:56px;height:56px;border-radius:18px;background:rgba(255,107,129,.15);"
      "color:#ff6b81;display:grid;place-items:center;font-size:30px;font-weight:800\">!</div>"
      "<h2>Не удалось установить скрипт</h2><div class=\"err\" id=\"error\" style=\"color:#ffb3bf\">" +
      html_escape(error) + "</div><div class=\"addr mono\">" + html_escape(url) +
      "</div><div class=\"row\"><button class=\"primary\" id=\"retry\" onclick=\"send('retry')\">Повторить</button>"
      "<button id=\"cancel\" onclick=\"send('cancel')\">Отмена</button></div></div>";
  // The error box has its colour in a style attribute, which an ordinary rule can't override;
  // hence the !important for the light theme.
  return document("Скрипт не установлен", light, "body.light .err{color:#a3243a!important}", body, send_script(token));
}

namespace {

// Metadata may be missing here, so the page falls back to a general word for the name and leaves
// the version out. Name and version are escaped one by one, as `text` goes into the body as HTML.
std::string success_page(const PendingInstall& r, bool light) {
  std::string text = r.meta ? "<b>" + html_escape(r.meta->name) + "</b>" : "<b>Скрипт</b>";
  if (r.meta && !r.meta->version.empty()) text += " v" + html_escape(r.meta->version);
  text += " добавлен в профиль. Он запустится на своих сайтах при следующей загрузке страницы.";
  const std::string body =
      "<div class=\"center\"><div style=\"width:58px;height:58px;border-radius:18px;background:rgba(52,199,123,.15);"
      "color:#34c77b;display:grid;place-items:center;font-size:30px\">✓</div><h2>Скрипт установлен</h2><p id=\"done\">" +
      text + "</p><button class=\"primary\" id=\"close\" onclick=\"send('close')\">Вернуться на сайт</button></div>";
  return document("Скрипт установлен", light, "", body, send_script(r.token));
}

// The install button, the new-rights box and the source highlighter.
constexpr std::string_view kPageScript = R"js(
function doInstall(){var g=document.getElementById('grow');
if(g&&!g.checked){var e=document.getElementById('err');e.textContent='Подтверди новые права.';e.hidden=false;return;}
send('install',{grow:!!(g&&g.checked)});}
function growChanged(){var g=document.getElementById('grow');document.getElementById('go').disabled=!g.checked;}
function esc(s){return s.replace(/&/g,'&amp;').replace(/</g,'&lt;').replace(/>/g,'&gt;').replace(/"/g,'&quot;').replace(/'/g,'&#39;');}
function hl(){var el=document.getElementById('src');if(!el)return;var t=el.textContent;
var re=/(\/\*[\s\S]*?\*\/)|(\/\/[^\n]*)|("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|`(?:\\.|[^`\\])*`)|\b(var|let|const|function|return|if|else|for|while|do|switch|case|break|continue|new|this|typeof|instanceof|in|of|try|catch|finally|throw|class|extends|super|async|await|yield|delete|void|null|undefined|true|false|import|export|default)\b|\b(\d+(?:\.\d+)?)\b/g;
var out='',last=0,m;while((m=re.exec(t))!==null){out+=esc(t.slice(last,m.index));
var c=m[1]||m[2]?'c':m[3]?'s':m[4]?'k':'n';out+='<span class="'+c+'">'+esc(m[0])+'</span>';last=m.index+m[0].length;}
out+=esc(t.slice(last));el.innerHTML=out;}
hl();
)js";

// Needs r.meta to be set, which build_install_page checks before the call. An installed version in
// r.existing makes it an update, with other wording, the check for new rights and the code diff.
std::string confirm_page(const PendingInstall& r, bool light) {
  const ScriptMeta& m = *r.meta;
  const bool update = r.existing.has_value();
  const std::string heading = update ? "Обновление скрипта" : "Установка скрипта";
  // Already escaped here, so it is joined in below without html_escape, unlike the name and
  // version, which are still raw.
  const std::string author = m.author.empty() ? "без автора" : html_escape(m.author);
  const std::string size = format_code_size(r.code.size());
  // A first install has nothing to compare with, so the list stays empty and no extra consent is
  // asked for.
  const auto grow = update ? permission_diff(*r.existing, m) : std::vector<std::string>{};
  std::string body = "<div class=\"wrap\"><div class=\"head\"><div class=\"icon\">🧩</div><div><h1>" + heading +
                     "</h1><div class=\"sub\">" + html_escape(m.name) + " · v" + html_escape(m.version) + " · " +
                     author + " · " + size + "</div></div></div><div class=\"card\"><div class=\"title\" id=\"name\">" +
                     html_escape(m.name) + "</div><div class=\"meta\">Версия " + html_escape(m.version) + " · " +
                     author + " · " + size + "</div><div class=\"desc\">" + html_escape(m.description) +
                     "</div><div class=\"meta\">Источник: " + html_escape(source_text(r.url)) + "</div>";
  for (const auto& w : m.warnings) body += "<div class=\"warn\">" + html_escape(w) + "</div>";
  if (!grow.empty()) {
    body += "<div class=\"card grow\"><div class=\"h\">Новые права</div><ul>";
    for (const auto& g : grow) body += "<li>" + html_escape(g) + "</li>";
    // The page script finds this box by its id: growChanged enables the button by it, and
    // doInstall sends its state as `grow`, or false when there is no box.
    body += "</ul><label class=\"check\"><input type=\"checkbox\" id=\"grow\" onchange=\"growChanged()\"> Понимаю, что "
            "новая версия получает дополнительные права</label></div>";
  }
  body += "<div class=\"h\">Разрешения</div>";
  std::vector<std::string> requires_list, resources;
  for (const auto& q : m.requires_) requires_list.push_back(q.url);
  // The resource name is shown with its address because scripts refer to a resource by name.
  for (const auto& res : m.resources) resources.push_back(res.name + " → " + res.url);
  body += html_list_block("Сайты", m.matches) + html_list_block("Сайты (@include)", m.includes) +
          html_list_block("Доступ к API", m.grants) + html_list_block("Сетевые запросы (@connect)", m.connects) +
          html_list_block("Внешние библиотеки (@require)", requires_list) + html_list_block("Ресурсы", resources);
  if (m.noframes) body += "<div class=\"rowline\">Не запускается во фреймах (@noframes).</div>";
  if (!m.run_at.empty()) body += "<div class=\"rowline\">Запуск: " + html_escape(m.run_at) + "</div>";
  // Empty when the record has no old code, so an update page can come without a diff.
  if (update) body += code_diff_block(r.old_code, r.code);
  std::string_view shown = r.code;
  std::string note;
  if (shown.size() > kPreviewBytes) {
    // Moves back while the byte at the cut continues a UTF-8 character, so no character is split.
    // With a two-byte letter at 524287 and 524288 the cut goes to 524287 and the letter is left
    // out whole. The size test above makes the index valid.
    std::size_t cut = kPreviewBytes;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut);
    // Both numbers are whole kilobytes: for 2000000 bytes the note says 512 of 1953.
    note = "<div class=\"note\">" +
           format_template("Показаны первые {} КБ из {} КБ. Устанавливается весь файл.",
                           {std::to_string(kPreviewBytes / 1024), std::to_string(r.code.size() / 1024)}) +
           "</div>";
  }
  // Escaping comes after the cut, so an entity can't be cut in half. The highlighter reads this
  // element's text back and escapes each piece again before it writes the coloured HTML.
  body += "<details><summary>Исходный код</summary>" + note + "<pre><code id=\"src\">" + html_escape(shown) +
          "</code></pre></details>";
  // An error on a record that is still ready leaves the page and its buttons in place.
  if (!r.error.empty()) body += "<div class=\"err\" id=\"error\">" + html_escape(r.error) + "</div>";
  // This second box starts hidden; doInstall fills it when the new rights are not confirmed.
  body += "<div class=\"err\" id=\"err\" hidden></div><div class=\"actions\"><button id=\"cancel\" "
          "onclick=\"send('cancel')\">Отмена</button><button class=\"primary\" id=\"go\" onclick=\"doInstall()\"";
  // Starts disabled only when the checkbox exists, since nothing else on the page would enable it
  // again.
  if (!grow.empty()) body += " disabled";
  body += std::string(">") + (update ? "Обновить" : "Установить") + "</button></div></div></div>";
  // send_script comes first because it defines the send function that doInstall calls.
  return document(heading, light, kConfirmStyle, body, send_script(r.token) + std::string(kPageScript), true);
}

}  // namespace

// The single entry point by phase; a value outside the enum gives an empty page text.
std::string build_install_page(const PendingInstall& record, bool light) {
  switch (record.phase) {
    case InstallPhase::downloading: return build_install_loading_page(record.token, record.url, light);
    case InstallPhase::ready:
      // confirm_page reads the metadata without a test, so a ready record that lacks it goes to
      // the failure page.
      if (!record.meta) return build_install_result_page(record.token, record.url, "Нет метаданных скрипта.", light);
      return confirm_page(record, light);
    case InstallPhase::failed: return build_install_result_page(record.token, record.url, record.error, light);
    case InstallPhase::installed: return success_page(record, light);
  }
  return {};
}

}  // namespace lumra::userscripts
