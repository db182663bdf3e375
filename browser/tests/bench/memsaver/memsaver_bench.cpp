// Memory of the program with 20 local tabs before and after the Memory
// Saver put the background ones to sleep: the proportional set size (PSS)
// summed over the program's process tree, so shared pages count once.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_site.hpp"
#include "platform/system/proc_reader.hpp"
#include "support/lumra_process.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kTabs = 20;

struct TreeMemory {
  double pss_mb = 0;
  std::size_t processes = 0;
};

// Pss of "smaps_rollup", in kB; 0 when it cannot be read.
double pss_kb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  double value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    std::string rest;
    std::getline(in, rest);
  }
  return 0;
}

TreeMemory tree_memory(int root) {
  TreeMemory m;
  for (int pid : lumra::platform::system::read_process_tree("/proc", root)) {
    m.pss_mb += pss_kb(pid) / 1024.0;
    ++m.processes;
  }
  return m;
}

json ask(lumra::testing::LumraProcess& p, const json& request) {
  const auto line = p.request(request.dump());
  return line ? json::parse(*line, nullptr, false) : json();
}

json state(lumra::testing::LumraProcess& p) {
  const json answer = ask(p, {{"op", "state"}});
  return answer.contains("state") ? answer["state"] : json::object();
}

bool wait_for(lumra::testing::LumraProcess& p, std::chrono::seconds limit, const auto& holds) {
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    if (holds(state(p))) return true;
    std::this_thread::sleep_for(2500ms);  // the loop's timed jobs wait for a quiet second
  }
  return false;
}

// Memory settles some seconds after loads and after views are closed:
// the figure counts once two readings 2 s apart differ by under 1 %.
TreeMemory settled(int root) {
  TreeMemory last = tree_memory(root);
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(2s);
    const TreeMemory now = tree_memory(root);
    const bool steady = now.processes == last.processes && std::abs(now.pss_mb - last.pss_mb) < last.pss_mb * 0.01;
    last = now;
    if (steady) break;
  }
  return last;
}

}  // namespace

int main() {
  lumra::testing::PrivateDisplay::use("1280x800x24");
  lumra::e2e::LocalSite site;
  // Pages of some weight: a long document and a few megabytes of script data.
  std::string body = "<script>window.__keep=[];for(var i=0;i<200000;i++)window.__keep.push({n:i,t:'x'+i});</script>";
  for (int i = 0; i < 400; ++i) body += "<p>Абзац " + std::to_string(i) + " длинной страницы для замера памяти.</p>";
  for (int i = 0; i < kTabs; ++i) site.page("p" + std::to_string(i), "Страница " + std::to_string(i), body);

  lumra::testing::TempDir data;
  // The profile folder first: without it no settings are read and the
  // default Memory Saver minutes (5 and 30) would apply.
  std::filesystem::create_directories(data.path() / "Lumra");
  lumra::testing::write_file(data.path() / "Lumra" / "store.json",
                             json{{"version", 3},
                                  {"settings",
                                   {{"memory_saver", true},
                                    {"memory_saver_mode", "custom"},
                                    {"freeze_minutes", 1},
                                    {"discard_minutes", 1}}}}
                                 .dump());
  lumra::testing::ProcessOptions o;
  o.binary = LUMRA_BINARY;
  o.args = {site.url("p0"), "--update-feed", "http://127.0.0.1:9/releases/latest"};
  o.env.emplace("LUMRA_DATA_DIR", data.path().string());
  o.unset = {"LUMRA_DATA_DIR", "XDG_DATA_HOME", "TMPDIR", "LUMRA_PRIVATE_TOR"};
  lumra::testing::LumraProcess p(std::move(o));
  if (!p.wait_driver(60s)) {
    std::cerr << "the program did not start\n";
    return 1;
  }
  for (int i = 1; i < kTabs; ++i)
    ask(p, {{"op", "command"}, {"text", json{{"cmd", "newTab"}, {"url", site.url("p" + std::to_string(i))}}.dump()}});
  const bool loaded = wait_for(p, 180s, [](const json& s) {
    if (!s["tabs"].is_array() || s["tabs"].size() != kTabs) return false;
    for (const json& t : s["tabs"])
      if (t["loading"] != false || !t["title"].get<std::string>().starts_with("Страница")) return false;
    return true;
  });
  if (!loaded) {
    std::cerr << "the tabs did not load\n";
    return 1;
  }
  const TreeMemory before = settled(p.pid());
  const auto pass_started = Clock::now();
  const bool slept = wait_for(p, 300s, [](const json& s) {
    int sleeping = 0;
    for (const json& t : s["tabs"]) sleeping += t["has_view"] == false;
    return sleeping == kTabs - 1;
  });
  const double waited = std::chrono::duration<double>(Clock::now() - pass_started).count();
  if (!slept) {
    // What kept the tabs awake, as the task manager would show it.
    const json vm = state(p)["view_model"];
    if (vm.contains("tabs") && vm["tabs"].is_array())
      for (const json& t : vm["tabs"])
        std::printf("tab %s: sleeping %s, idle %s min, discardable %s, kept by \"%s\"\n", t["id"].dump().c_str(),
                    t["sleeping"].dump().c_str(), t["idle"].dump().c_str(), t["discardable"].dump().c_str(),
                    t.value("msBlock", "").c_str());
  }
  const TreeMemory after = settled(p.pid());
  std::printf("tabs: %d, background tabs put to sleep: %s (after %.0f s)\n", kTabs, slept ? "all" : "NOT ALL", waited);
  std::printf("before: %.1f MB PSS in %zu processes\n", before.pss_mb, before.processes);
  std::printf("after:  %.1f MB PSS in %zu processes\n", after.pss_mb, after.processes);
  std::printf("freed:  %.1f MB (%.0f %%)\n", before.pss_mb - after.pss_mb,
              before.pss_mb > 0 ? (before.pss_mb - after.pss_mb) / before.pss_mb * 100 : 0.0);
  return slept ? 0 : 1;
}
