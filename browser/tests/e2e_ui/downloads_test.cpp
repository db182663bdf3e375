// Downloads a person starts by clicking links: programs of this desktop held
// back, a name too long for the file system shortened, and a download the
// disk cannot take ending with the reason on its row.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

class Downloads : public UiSession {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(folder().c_str(), MNT_DETACH);
    UiSession::TearDown();
  }

  fs::path home() const { return data().parent_path() / "home"; }
  fs::path folder() const { return home() / "Downloads" / "LUMRA"; }

  // A small file system of its own under the downloads folder, where the
  // test may mount one (as root): a disk that fills up.
  bool small_disk() {
    fs::create_directories(folder());
    mounted_ = ::mount("tmpfs", folder().c_str(), "tmpfs", 0, "size=1m") == 0;
    if (!mounted_) std::cerr << "no full-disk case: mount " << std::strerror(errno) << "\n";
    return mounted_;
  }

  // The downloads panel's row of the file `name`, as its text shows.
  static std::string row_of(const std::string& name) {
    return "[].map.call(document.querySelectorAll('[data-panel=downloads] .row.dl'),function(r){return r.innerText;})"
           ".filter(function(t){return t.indexOf(" + json(name).dump() + ")>=0;}).join('|')";
  }

  bool mounted_ = false;
};

TEST_F(Downloads, ProgramsAreHeldLongNamesLandAndAFullDiskSaysSo) {
  std::string long_name;
  for (int i = 0; i < 124; ++i) long_name += "д";
  long_name += "ё.txt";  // 254 bytes: past the room the engine needs for its working name
  ASSERT_EQ(long_name.size(), 254u);

  LocalSite site;
  site.document("notes.txt", "plain notes");
  site.document("big.bin", std::string(3 * 1024 * 1024, 'x'));
  std::string links;
  const std::pair<const char*, std::string> files[] = {
      {"sh", "install.sh"}, {"img", "Tool-1.0-x86_64.AppImage"}, {"deb", "tool_1.0_amd64.deb"},
      {"long", long_name},  {"big", "big.bin"}};
  for (const auto& [id, name] : files) {
    const std::string href = std::string(id) == "big" ? "/big.bin" : "/notes.txt";
    links += "<p><a id=\"" + std::string(id) + "\" href=\"" + href + "\" download=\"" + name + "\">" + id + "</a></p>";
  }
  site.page("files", "Файлы", links);
  fs::create_directories(home() / ".config");
  std::ofstream(home() / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  start_env["HOME"] = home().string();
  const bool full_disk = small_disk();

  auto p = start({site.url("files")});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["ui_ready"] == true && s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Файлы";
  }));
  int clicked = 0;
  for (const auto& [id, name] : files) {
    if (std::string(id) == "big" && !full_disk) continue;
    ASSERT_TRUE(press_in_tab(*p, std::string("#") + id)) << id;
    // One at a time: each click is listed before the next.
    ASSERT_TRUE(wait_ui(*p, "(LumraUi.app.state.downloads||[]).length>=" + std::to_string(++clicked))) << id;
  }

  ASSERT_TRUE(press(*p, ".tb.dlbtn"));
  for (const char* name : {"install.sh", "Tool-1.0-x86_64.AppImage", "tool_1.0_amd64.deb"}) {
    ASSERT_TRUE(wait_ui(*p, row_of(name) + ".indexOf('Задержано проверкой: исполняемый файл .')>=0"))
        << name << ": " << ui(*p, row_of(name));
    EXPECT_FALSE(fs::exists(folder() / name)) << name;
  }

  // The long name lands, shortened to fit with the engine's working suffix,
  // cut between letters and keeping its extension.
  ASSERT_TRUE(wait_ui(*p, "(LumraUi.app.state.downloads||[]).some(function(d){return d.state==='completed';})"))
      << ui(*p, "JSON.stringify(LumraUi.app.state.downloads)");
  std::string landed;
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().extension() == ".txt") landed = e.path().filename().string();
  ASSERT_FALSE(landed.empty());
  EXPECT_TRUE(landed.ends_with("дё.txt") || landed.ends_with("д.txt")) << landed;
  EXPECT_LE(landed.size() + std::string_view(".wkdownload").size(), 255u) << landed;
  EXPECT_EQ(std::ifstream(folder() / landed).get(), 'p');

  if (full_disk) {
    ASSERT_TRUE(wait_ui(*p, row_of("big.bin") + ".indexOf('Прервано: на диске не осталось места')>=0"))
        << ui(*p, row_of("big.bin"));
    const std::string log = testing::read_file(data() / "logs" / "lumra.log");
    EXPECT_NE(log.find("download interrupted id="), std::string::npos) << log;
    EXPECT_NE(log.find("reason=на диске не осталось места detail="), std::string::npos) << log;
  }
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
