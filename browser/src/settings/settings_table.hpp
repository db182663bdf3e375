#pragma once

// The one list of every settings member, in declaration order. The struct,
// the defaults, the JSON keys, the UI names, the writer and both reader forms
// are all generated from it, so a member cannot be added in one place and
// forgotten in another.
//
// X(field, kind, default, ui_name, ui_short_name)
//   field          the persisted JSON key (snake_case) and the C++ member name
//   kind           Bool, Text, U32, U64, I32 or TextList
//   default        the value of a fresh profile
//   ui_name        lowerCamelCase name the UI page and the view model use
//   ui_short_name  the shorter name some UI commands use instead, or ""
//
// ai_key is stored protected at rest (see secret_codec.hpp).

#define LUMRA_SETTINGS_MEMBERS(X) \
  X(search_engine, Text, "google", "searchEngine", "") \
  X(homepage, Text, "lumra://newtab", "homepage", "") \
  X(theme, Text, "dark", "theme", "") \
  X(snow, Bool, false, "snow", "") \
  X(particles, Bool, true, "particles", "") \
  X(particles_type, Text, "stars", "particlesType", "") \
  X(particles_count, U32, 60, "particlesCount", "") \
  X(particles_color, Text, "auto", "particlesColor", "") \
  X(particles_color_mode, Text, "auto", "particlesColorMode", "") \
  X(particles_scale, U32, 100, "particlesScale", "") \
  X(particles_mixed, Bool, true, "particlesMixed", "") \
  X(particles_speed, U32, 100, "particlesSpeed", "") \
  X(particles_wind, I32, 0, "particlesWind", "") \
  X(particles_dir, Text, "auto", "particlesDir", "") \
  X(particles_opacity, U32, 100, "particlesOpacity", "") \
  X(particles_turbulence, U32, 35, "particlesTurbulence", "") \
  X(particles_gravity, U32, 55, "particlesGravity", "") \
  X(particles_layers, U32, 4, "particlesLayers", "") \
  X(particles_gusts, U32, 35, "particlesGusts", "") \
  X(particles_focus_dim, Bool, true, "particlesFocusDim", "") \
  X(particles_pause_minimized, Bool, true, "particlesPauseMinimized", "") \
  X(particles_pause_battery, Bool, true, "particlesPauseBattery", "") \
  X(winter_auto, Bool, true, "winterAuto", "") \
  X(winter_start, Text, "12-01", "winterStart", "") \
  X(winter_end, Text, "01-14", "winterEnd", "") \
  X(winter_on, Bool, false, "winterOn", "") \
  X(decor_settle, Bool, true, "decorSettle", "") \
  X(decor_thickness, U32, 3, "decorThickness", "") \
  X(decor_melt, U32, 20, "decorMelt", "") \
  X(plow_on, Bool, false, "plowOn", "") \
  X(plow_interval, U32, 300, "plowInterval", "") \
  X(plow_speed, U32, 55, "plowSpeed", "") \
  X(plow_size, U32, 100, "plowSize", "") \
  X(plow_color, Text, "auto", "plowColor", "") \
  X(garland_mode, Text, "warm", "garlandMode", "") \
  X(garland_shape, Text, "classic", "garlandShape", "") \
  X(garland_anim, Text, "steady", "garlandAnim", "") \
  X(garland_bright, U32, 55, "garlandBright", "") \
  X(garland_size, U32, 100, "garlandSize", "") \
  X(garland_step, U32, 48, "garlandStep", "") \
  X(tree_on, Bool, true, "treeOn", "") \
  X(tree_pos, Text, "right", "treePos", "") \
  X(tree_size, U32, 100, "treeSize", "") \
  X(tree_toys, U32, 12, "treeToys", "") \
  X(tree_snow, Bool, true, "treeSnow", "") \
  X(tree_star, Bool, true, "treeStar", "") \
  X(tree_gifts, Bool, true, "treeGifts", "") \
  X(tree_wind, U32, 35, "treeWind", "") \
  X(tree_garland, Bool, true, "treeGarland", "") \
  X(tree_colors, Text, "multi", "treeColors", "") \
  X(countdown_on, Bool, true, "countdownOn", "") \
  X(frost_on, Bool, false, "frostOn", "") \
  X(fireworks_on, Bool, true, "fireworksOn", "") \
  X(ntp_settle, Bool, true, "ntpSettle", "") \
  X(ntp_search_ring, Bool, false, "ntpSearchRing", "") \
  X(glow, Bool, true, "glow", "") \
  X(anim, Bool, true, "anim", "") \
  X(restore_session, Bool, true, "restoreSession", "restore") \
  X(memory_saver, Bool, true, "memorySaver", "memSaver") \
  X(memory_saver_mode, Text, "balanced", "memorySaverMode", "msMode") \
  X(freeze_minutes, U32, 5, "freezeMinutes", "") \
  X(discard_minutes, U32, 30, "discardMinutes", "") \
  X(memory_pressure_pct, U32, 12, "memoryPressurePct", "memoryPressure") \
  X(max_active_tabs, U32, 0, "maxActiveTabs", "") \
  X(keep_pinned, Bool, true, "keepPinned", "") \
  X(energy_saver, Bool, true, "energySaver", "") \
  X(energy_threshold_pct, U32, 20, "energyThresholdPct", "energyThreshold") \
  X(ms_exceptions, TextList, {}, "msExceptions", "") \
  X(ms_fast, TextList, {}, "msFast", "") \
  X(ms_tip_dismissed, Bool, false, "msTipDismissed", "") \
  X(ms_hover_cards, Bool, true, "msHoverCards", "") \
  X(minimize_mode, Text, "instant", "minimizeMode", "") \
  X(minimize_minutes, U32, 5, "minimizeMinutes", "") \
  X(minimize_keep_media, Bool, true, "minimizeKeepMedia", "") \
  X(minimize_placeholder, Bool, true, "minimizePlaceholder", "") \
  X(particles_pause_settings, Bool, false, "particlesPauseSettings", "") \
  X(particles_auto_optimize, Bool, false, "particlesAutoOptimize", "") \
  X(particles_newyear_color, Text, "#ff5f6d", "particlesNewyearColor", "") \
  X(particles_newyear_pages, Bool, false, "particlesNewyearPages", "") \
  X(particles_newyear_chrome, Bool, false, "particlesNewyearChrome", "") \
  X(ms_evicted_total, U64, 0, "msEvictedTotal", "") \
  X(ms_freed_total_mb, U64, 0, "msFreedTotalMb", "") \
  X(idle_minutes, U32, 30, "idleMinutes", "idle") \
  X(ram_limit_mb, U32, 2048, "ramLimitMb", "ramLimit") \
  X(hw_accel, Bool, true, "hwAccel", "hw") \
  X(bg_limit, Bool, false, "bgLimit", "bg") \
  X(perm_notifications, Bool, false, "permNotifications", "permNotif") \
  X(perm_geolocation, Bool, false, "permGeolocation", "permGeo") \
  X(perm_camera, Bool, false, "permCamera", "permCam") \
  X(perm_microphone, Bool, false, "permMicrophone", "permMic") \
  X(proxy_on, Bool, false, "proxyOn", "") \
  X(proxy_kind, Text, "socks5", "proxyKind", "") \
  X(proxy_host, Text, "", "proxyHost", "") \
  X(proxy_port, Text, "", "proxyPort", "") \
  X(protection_on, Bool, true, "protectionOn", "protection") \
  X(youtube_block_ads, Bool, true, "youtubeBlockAds", "") \
  X(adblock_rules_auto_update, Bool, true, "adblockRulesAutoUpdate", "adblockRulesAuto") \
  X(adblock_rules_url, Text, "https://lumra-browser.github.io/rules/adblock-rules.json", "adblockRulesUrl", "") \
  X(redirect_guard, Bool, true, "redirectGuard", "") \
  X(download_guard, Bool, true, "downloadGuard", "dlGuard") \
  X(download_style, Text, "panel", "downloadStyle", "") \
  X(allow_multi_downloads, Bool, false, "allowMultiDownloads", "allowMultiDl") \
  X(tab_metrics, Bool, true, "tabMetrics", "") \
  X(lazy_tabs, Bool, true, "lazyTabs", "") \
  X(clean_history, Bool, false, "cleanHistory", "") \
  X(clean_cache, Bool, true, "cleanCache", "") \
  X(clean_cookies, Bool, false, "cleanCookies", "") \
  X(auto_clean, Bool, false, "autoClean", "") \
  X(auto_clean_days, U32, 7, "autoCleanDays", "") \
  X(close_warn, Bool, true, "closeWarn", "") \
  X(backup_bookmarks, Bool, true, "backupBookmarks", "bkBookmarks") \
  X(backup_settings, Bool, true, "backupSettings", "bkSettings") \
  X(backup_history, Bool, true, "backupHistory", "bkHistory") \
  X(backup_session, Bool, true, "backupSession", "bkSession") \
  X(backup_spaces, Bool, true, "backupSpaces", "bkSpaces") \
  X(backup_sets, Bool, true, "backupSets", "bkSets") \
  X(backup_replace, Bool, false, "backupReplace", "bkReplace") \
  X(accent, Text, "#4fd1ff", "accent", "") \
  X(accent2, Text, "#8b7cff", "accent2", "") \
  X(tab_shape, Text, "rounded", "tabShape", "") \
  X(ui_radius, U32, 10, "uiRadius", "") \
  X(ui_font, Text, "segoe", "uiFont", "") \
  X(ui_opacity, U32, 100, "uiOpacity", "") \
  X(ui_blur, U32, 0, "uiBlur", "") \
  X(wallpaper, Text, "none", "wallpaper", "") \
  X(toolbar_hidden, Bool, false, "toolbarHidden", "") \
  X(panel_left, Bool, false, "panelLeft", "") \
  X(address_row, Bool, false, "addressRow", "") \
  X(window_mode, Text, "normal", "windowMode", "") \
  X(toolbar_show_search, Bool, true, "toolbarShowSearch", "") \
  X(toolbar_show_buttons, Bool, true, "toolbarShowButtons", "") \
  X(toolbar_show_downloads, Bool, true, "toolbarShowDownloads", "") \
  X(profile_status, Text, "Активен", "profileStatus", "") \
  X(sync_status, Text, "Отключена", "syncStatus", "") \
  X(warp_auto, Bool, false, "warpAuto", "") \
  X(vpn_route, Text, "off", "vpnRoute", "") \
  X(vpn_country, Text, "", "vpnCountry", "") \
  X(vpn_tor_path, Text, "", "vpnTorPath", "") \
  X(vpn_proxy_host, Text, "", "vpnProxyHost", "") \
  X(vpn_proxy_port, Text, "", "vpnProxyPort", "") \
  X(translate_lang, Text, "ru", "translateLang", "") \
  X(ai_on, Bool, true, "aiOn", "") \
  X(ai_save, Bool, true, "aiSave", "") \
  X(ai_endpoint, Text, "", "aiEndpoint", "") \
  X(ai_key, Text, "", "aiKey", "") \
  X(ai_model_custom, Text, "", "aiModelCustom", "") \
  X(mouse_gestures, Bool, true, "mouseGestures", "") \
  X(ui_style, Text, "chrome", "uiStyle", "") \
  X(newtab_search_style, Text, "chrome", "newtabSearchStyle", "") \
  X(search_engine_migrated, Bool, true, "searchEngineMigrated", "") \
  X(bookmarks_bar, Bool, true, "bookmarksBar", "") \
  X(sync_folder, Text, "", "syncFolder", "") \
  X(password_save_offer, Bool, true, "passwordSaveOffer", "") \
  X(password_autofill, Bool, true, "passwordAutofill", "") \
  X(password_generator, Bool, true, "passwordGenerator", "") \
  X(password_private_fill, Bool, false, "passwordPrivateFill", "") \
  X(password_autolock_min, U32, 10, "passwordAutolockMin", "") \
  X(password_breach_check, Bool, false, "passwordBreachCheck", "") \
  X(password_tip_shown, Bool, false, "passwordTipShown", "") \
  X(password_autofill_single, Bool, false, "passwordAutofillSingle", "") \
  X(password_subdomains, Bool, false, "passwordSubdomains", "") \
  X(userscripts_enabled, Bool, true, "userscriptsEnabled", "") \
  X(userscripts_private, Bool, false, "userscriptsPrivate", "") \
  X(userscripts_cookies, Bool, false, "userscriptsCookies", "") \
  X(userscripts_tip_shown, Bool, false, "userscriptsTipShown", "") \
  X(userscripts_update_mode, Text, "ask", "userscriptsUpdateMode", "") \
  X(userscripts_catalog_sleazy, Bool, false, "userscriptsCatalogSleazy", "") \
  X(userscripts_max_storage_mb, U32, 10, "userscriptsMaxStorageMb", "")

