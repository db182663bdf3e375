#include "app/tabs/retire.hpp"

#include <chrono>
#include <vector>

namespace lumra::app::tabs {

const char* const kBlurScript =
    "(function(){try{var d=document,a=d.activeElement,n=0;"
    "while(a&&a.shadowRoot&&a.shadowRoot.activeElement&&n<8){a=a.shadowRoot.activeElement;n++;}"
    "if(a&&a.tagName==='IFRAME'){try{var f=a.contentDocument&&a.contentDocument.activeElement;"
    "if(f&&f.blur)f.blur();}catch(e){}}"
    "if(a&&a.blur)a.blur();var s=window.getSelection&&window.getSelection();if(s)s.removeAllRanges();"
    "}catch(e){}})();";

void retire_webview(Tabs& t, std::unique_ptr<platform::WebView> view) {
  if (!view) return;
  // The keyboard must not go down with the view: the next layout gives it
  // to what is shown now.
  if (view->has_focus()) t.state.layout.keyboard_tab.reset();
  view->run_script(kBlurScript, platform::ScriptWorld::isolated);
  view->set_visible(false);
  t.state.retired_webviews.push_back({t.now(), std::move(view)});
}

void drain_retired(Tabs& t) {
  using namespace std::chrono_literals;
  const auto now = t.now();
  // Moved out first: destroying a view may run code that retires another.
  std::vector<RetiredWebView> queue = std::exchange(t.state.retired_webviews, {});
  std::vector<RetiredWebView> kept;
  std::vector<RetiredWebView> due;
  for (auto& r : queue) {
    if (now >= r.retired_at && now - r.retired_at >= 450ms) {
      due.push_back(std::move(r));
    } else {
      kept.push_back(std::move(r));
    }
  }
  for (auto& r : t.state.retired_webviews) kept.push_back(std::move(r));
  t.state.retired_webviews = std::move(kept);
  for (auto& r : due) r.webview.reset();  // oldest first
}

}  // namespace lumra::app::tabs
