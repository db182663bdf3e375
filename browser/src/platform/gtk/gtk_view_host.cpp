#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/gtk_platform.hpp"

#include <memory>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace lumra::platform::gtk {
namespace {

WebKitUserScript* make_document_script(const DocumentScript& s) {
  auto frames = s.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  std::vector<const char*> allow;
  for (const auto& pattern : s.only_on) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  const char* const* allow_list = s.only_on.empty() ? nullptr : allow.data();
  if (s.world != ScriptWorld::isolated)
    return webkit_user_script_new(s.source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                  nullptr);
  return webkit_user_script_new_for_world(s.source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                          kIsolatedWorld, allow_list, nullptr);
}

bool same_script(const DocumentScript& a, const DocumentScript& b) {
  return a.world == b.world && a.all_frames == b.all_frames && a.only_on == b.only_on && a.source == b.source;
}

// The scripts made for the views opened last, shared by the next ones: a
// script is read into the engine's own text once, not once per tab (the
// userscripts' bundle may hold megabytes, and every new tab waited for it).
// A script is immutable once made; GTK's thread alone uses this.
WebKitUserScript* document_script(const DocumentScript& s) {
  struct Made {
    DocumentScript script;
    WebKitUserScript* made;
  };
  static std::vector<Made> kept;
  constexpr std::size_t kKept = 8;  // a few scripts of normal and private tabs
  const auto hit = std::ranges::find_if(kept, [&](const Made& m) { return same_script(m.script, s); });
  if (hit != kept.end()) {
    // The most recently used go last; the first one is dropped first.
    Made found = std::move(*hit);
    kept.erase(hit);
    kept.push_back(std::move(found));
    return webkit_user_script_ref(kept.back().made);
  }
  if (kept.size() == kKept) {
    webkit_user_script_unref(kept.front().made);
    kept.erase(kept.begin());
  }
  kept.push_back({s, make_document_script(s)});
  return webkit_user_script_ref(kept.back().made);
}

void add_script(WebKitUserContentManager* manager, WebKitUserScript* script) {
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Each view gets its own content manager with its document-start scripts.
WebKitUserContentManager* content_manager_for(const WebViewOptions& options) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (const auto& s : options.scripts) add_script(manager, document_script(s));
  return manager;
}

// Read once: graphics devices do not come and go while the program runs.
bool pages_composite() {
  static const bool composite = [] {
    const bool present = graphics_device_present("/dev");
    if (!present) log_info("графического устройства нет: страницы рисуются без ускорения");
    return present;
  }();
  return composite;
}

}  // namespace

bool graphics_device_present(const std::filesystem::path& dev_root) {
  std::error_code ec;
  if (std::filesystem::exists(dev_root / "nvidiactl", ec)) return true;
  for (std::filesystem::directory_iterator it(dev_root / "dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return false;
}

// Defined here, beside the one way a view's document scripts are made.
void GtkWebView::set_document_scripts(const std::vector<DocumentScript>& scripts) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  if (manager == nullptr) return;
  webkit_user_content_manager_remove_all_scripts(manager);
  for (const auto& s : scripts) add_script(manager, document_script(s));
}

GtkViewHost::GtkViewHost(GtkWidget* layout) : layout_(layout) {}

GtkViewHost::~GtkViewHost() {
  for (auto* contexts : {&ui_contexts_, &routes_}) {
    for (auto& [name, context] : *contexts) {
      g_signal_handlers_disconnect_by_data(context, this);
      g_object_unref(context);
    }
  }
}

Status GtkViewHost::add_route(const RouteOptions& route) {
  if (route.name.empty()) return std::unexpected(PlatformError::failure("route without a name"));
  if (routes_.contains(route.name)) return std::unexpected(PlatformError::failure("route already exists: " + route.name));
  WebKitWebsiteDataManager* data =
      route.ephemeral ? webkit_website_data_manager_new_ephemeral()
                      : webkit_website_data_manager_new("base-data-directory", route.data_dir.c_str(),
                                                        "base-cache-directory", route.cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  configure_context(context);
  // Page icons come through the engine's icon database: it loads them with
  // the view's own network session, so on the route and from any host. It
  // keeps them beside the route's cache; the engine writes nothing of an
  // ephemeral view or context.
  if (!route.cache_dir.empty())
    webkit_web_context_set_favicon_database_directory(context, (route.cache_dir / "icons").c_str());
  routes_.emplace(route.name, context);
  return {};
}

void GtkViewHost::configure_context(WebKitWebContext* context) {
  webkit_web_context_set_web_extensions_directory(context, web_extension_dir().c_str());
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_extensions), this);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
  webkit_web_context_register_uri_scheme(context, "lumra", on_scheme_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "lumra");
}

// The UI page is one small document that never navigates: its context keeps
// no page caches and its web process gives memory back early. It shares the
// route's data manager, so cookies and storage stay one, and so does the
// network process.
WebKitWebContext* GtkViewHost::ui_context(const std::string& route, WebKitWebContext* pages) {
  if (auto it = ui_contexts_.find(route); it != ui_contexts_.end()) return it->second;
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, kUiMemoryLimitMb);
  webkit_memory_pressure_settings_set_poll_interval(memory, kUiMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                  webkit_web_context_get_website_data_manager(pages),
                                                  "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  configure_context(context);
  ui_contexts_.emplace(route, context);
  return context;
}

std::expected<std::unique_ptr<WebView>, PlatformError> GtkViewHost::create_view(const WebViewOptions& options,
                                                                                WebViewEvents events) {
  auto route = routes_.find(options.route);
  if (route == routes_.end()) return std::unexpected(PlatformError::failure("unknown route: " + options.route));
  WebKitWebContext* context = options.role == ViewRole::ui ? ui_context(route->first, route->second) : route->second;
  WebKitUserContentManager* manager = content_manager_for(options);
  GObject* object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          manager, "is-ephemeral", options.incognito ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  if (object == nullptr) return std::unexpected(PlatformError::failure("web view could not be created"));
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(object));

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A page that names no encoding is read as UTF-8, not the engine's Latin-1.
  webkit_settings_set_default_charset(settings, "UTF-8");
  GdkRGBA background{options.background.r / 255.0, options.background.g / 255.0, options.background.b / 255.0,
                     options.background.a / 255.0};
  webkit_web_view_set_background_color(view, &background);
  if (options.role == ViewRole::ui) {
    gtk_drag_dest_unset(GTK_WIDGET(view));  // dropped files never load there
    // Only the software path paints inside the clip region it is given.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else if (!pages_composite()) {
    // Compositing on a software rasteriser gains a page nothing a person
    // sees, and costs its process about 50 MB and a slower first paint.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  gtk_layout_put(GTK_LAYOUT(layout_), GTK_WIDGET(view), 0, 0);
  std::uint64_t id = next_id_++;
  auto web_view = std::make_unique<GtkWebView>(*this, id, view, options, std::move(events));
  g_object_unref(view);  // the layout holds it now
  views_.emplace(id, web_view.get());
  stacking_.push_back(id);
  web_view->set_bounds(options.bounds);
  web_view->set_visible(!options.hidden);

  FirstContent first = first_content(options);
  if (first.kind == FirstContent::Kind::url)
    web_view->navigate(first.text);
  else
    web_view->load_html(first.text, first.base_url);
  return web_view;
}

GtkWebView* GtkViewHost::find(std::uint64_t id) const {
  auto it = views_.find(id);
  return it == views_.end() ? nullptr : it->second;
}

void GtkViewHost::forget(std::uint64_t id) {
  views_.erase(id);
  std::erase(stacking_, id);
}

void GtkViewHost::restack(std::uint64_t id, std::optional<std::uint64_t> below) {
  if (below && *below == id) return;
  std::erase(stacking_, id);
  auto at = below ? std::find(stacking_.begin(), stacking_.end(), *below) : stacking_.end();
  stacking_.insert(at, id);
  apply_stacking();
}

void GtkViewHost::apply_stacking() {
  for (std::uint64_t id : stacking_) {
    GtkWebView* view = find(id);
    GdkWindow* window = view != nullptr ? gtk_widget_get_window(GTK_WIDGET(view->widget())) : nullptr;
    if (window != nullptr && gtk_widget_get_realized(GTK_WIDGET(view->widget()))) gdk_window_raise(window);
  }
}

void GtkViewHost::set_internal_pages(InternalPageHandler handler) { internal_pages_ = std::move(handler); }

GVariant* GtkViewHost::rules_variant() const {
  GVariantBuilder hosts;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE("as"));
  for (const auto& host : rules_.blocked_hosts) g_variant_builder_add(&hosts, "s", host.c_str());
  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE("a(ss)"));
  for (const auto& [host, path] : rules_.path_rules) g_variant_builder_add(&paths, "(ss)", host.c_str(), path.c_str());
  return g_variant_new("(asa(ss)b)", &hosts, &paths, rules_.protection_on ? TRUE : FALSE);
}

void GtkViewHost::set_request_rules(const RequestRules& rules) {
  rules_ = rules;
  for (auto* contexts : {&routes_, &ui_contexts_}) {
    for (auto& [name, context] : *contexts)
      webkit_web_context_send_message_to_all_extensions(context,
                                                        webkit_user_message_new(bridge::kRequestRules, rules_variant()));
  }
}

namespace {

WebKitWebsiteDataManager* data_manager(const std::map<std::string, WebKitWebContext*>& routes,
                                       const std::string& route) {
  auto it = routes.find(route);
  return it == routes.end() ? nullptr : webkit_web_context_get_website_data_manager(it->second);
}

// The outcome arrives after the caller has answered; a failure is only logged.
void on_data_cleared(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
    log_warn(std::string("данные сайтов не очищены: ") + (error ? error->message : "?"));
    g_clear_error(&error);
  }
}

void on_site_data_removed(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (!webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
    log_warn(std::string("данные сайта не удалены: ") + (error ? error->message : "?"));
    g_clear_error(&error);
  }
}

// A record is named by its registrable domain: it belongs to the host when
// it is the host or a domain above it.
bool record_of_host(const char* name, std::string_view host) {
  const std::string_view domain = name ? name : "";
  if (domain.empty()) return false;
  return host == domain ||
         (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

void on_site_data_fetched(GObject* source, GAsyncResult* result, gpointer host_text) {
  std::unique_ptr<std::string> host(static_cast<std::string*>(host_text));
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
  GError* error = nullptr;
  GList* records = webkit_website_data_manager_fetch_finish(manager, result, &error);
  if (error) {
    log_warn(std::string("данные сайта не прочитаны: ") + error->message);
    g_clear_error(&error);
    return;
  }
  GList* mine = nullptr;
  for (GList* r = records; r; r = r->next) {
    auto* data = static_cast<WebKitWebsiteData*>(r->data);
    if (record_of_host(webkit_website_data_get_name(data), *host)) mine = g_list_prepend(mine, data);
  }
  if (mine) {
    webkit_website_data_manager_remove(manager, WEBKIT_WEBSITE_DATA_ALL, mine, nullptr, on_site_data_removed, nullptr);
    g_list_free(mine);
  }
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

std::uint8_t site_kinds(int types) {
  constexpr int storage = WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE |
                          WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES;
  constexpr int cache = WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DOM_CACHE;
  std::uint8_t kinds = 0;
  if (types & WEBKIT_WEBSITE_DATA_COOKIES) kinds |= kSiteDataCookies;
  if (types & storage) kinds |= kSiteDataStorage;
  if (types & cache) kinds |= kSiteDataCache;
  if (types & ~(storage | cache | WEBKIT_WEBSITE_DATA_COOKIES)) kinds |= kSiteDataOther;
  return kinds;
}

void on_site_list_fetched(GObject* source, GAsyncResult* result, gpointer callback) {
  std::unique_ptr<SiteDataCallback> done(static_cast<SiteDataCallback*>(callback));
  GError* error = nullptr;
  GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (error) {
    std::string text = error->message;
    g_clear_error(&error);
    (*done)(std::unexpected(std::move(text)));
    return;
  }
  std::vector<SiteDataRecord> out;
  for (GList* r = records; r; r = r->next) {
    auto* data = static_cast<WebKitWebsiteData*>(r->data);
    const char* name = webkit_website_data_get_name(data);
    if (!name || !*name) continue;
    // The engine knows sizes of its disk cache only; everything else is 0.
    out.push_back({name, site_kinds(static_cast<int>(webkit_website_data_get_types(data))),
                   webkit_website_data_get_size(data, WEBKIT_WEBSITE_DATA_DISK_CACHE)});
  }
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  (*done)(std::move(out));
}

}  // namespace

bool GtkViewHost::clear_website_data(const std::string& route, std::uint8_t kinds) {
  WebKitWebsiteDataManager* manager = data_manager(routes_, route);
  if (!manager) return false;
  int types = 0;
  if (kinds & kWebsiteCache) types |= WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DOM_CACHE;
  if (kinds & kWebsiteCookies) types |= WEBKIT_WEBSITE_DATA_COOKIES;
  if (types == 0) return false;
  webkit_website_data_manager_clear(manager, static_cast<WebKitWebsiteDataTypes>(types), 0, nullptr, on_data_cleared,
                                    nullptr);
  return true;
}

bool GtkViewHost::clear_site_data(const std::string& route, const std::string& host) {
  WebKitWebsiteDataManager* manager = data_manager(routes_, route);
  if (!manager || host.empty()) return false;
  webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, on_site_data_fetched,
                                    new std::string(host));
  return true;
}

bool GtkViewHost::fetch_site_data(const std::string& route, SiteDataCallback done) {
  WebKitWebsiteDataManager* manager = data_manager(routes_, route);
  if (!manager) return false;
  webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, on_site_list_fetched,
                                    new SiteDataCallback(std::move(done)));
  return true;
}

// Every new web process starts with the rules current at that moment.
void GtkViewHost::on_initialize_extensions(WebKitWebContext* context, gpointer self) {
  auto* host = static_cast<GtkViewHost*>(self);
  webkit_web_context_set_web_extensions_initialization_user_data(context, host->rules_variant());
}

// The UI view never downloads; a tab view's download is taken over by the
// downloads module; one from a view the program does not know is refused.
void GtkViewHost::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* host = static_cast<GtkViewHost*>(self);
  WebKitWebView* source = webkit_download_get_web_view(download);
  for (auto& [id, view] : host->views_) {
    if (view->widget() != source) continue;
    if (view->is_ui() || !host->download_targets_) break;
    if (auto target = host->download_targets_(id)) return gtk_downloads::take_over(download, std::move(*target));
    break;
  }
  webkit_download_cancel(download);
}

void set_download_targets(Window& window, DownloadTargets targets) {
  if (auto* host = dynamic_cast<GtkViewHost*>(&window.views())) host->set_download_targets(std::move(targets));
}

void GtkViewHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkViewHost*>(self);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<InternalPage> page;
  if (host->internal_pages_) page = host->internal_pages_(uri);
  // Otherwise the document the asking view was given for this address.
  if (WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request); !page && asking != nullptr) {
    for (auto& [id, view] : host->views_) {
      if (view->widget() != asking) continue;
      if (const std::string* document = view->document_for(uri)) page = InternalPage{"text/html", *document};
      break;
    }
  }
  if (!page) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no internal page %s",
                                webkit_uri_scheme_request_get_uri(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(page->body));
  GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), nullptr);
  // The stream borrows the text; it is freed with the stream.
  g_object_set_data_full(G_OBJECT(stream), "lumra-body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body->size()), page->mime.c_str());
  g_object_unref(stream);
}

}  // namespace lumra::platform::gtk
