// zelk-skin: lays our own skin into a program folder.
//   zelk-skin <program folder> [--sheet <file.png>]
#include <cstdio>
#include <string>
#include <algorithm>
#include <thread>
#include <vector>

#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "tools/skin/Skin.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zelk-skin <program folder> [--sheet <file.png>]\n");
    return 2;
  }
  const std::string folder = plat::Utf8ToGbk(argv[1]);
  const int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  const auto files = skin::BuildSkin(threads);
  if (!skin::WriteSkin(files, folder)) {
    std::fprintf(stderr, "zelk-skin: could not build or write the skin under %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i + 2 < argc; ++i) {
    // --dump <name> <file.png>: every frame of one image side by side, for looking at it.
    if (std::string(argv[i]) != "--dump") continue;
    const std::string name = plat::Utf8ToGbk(argv[i + 1]);
    for (const auto& item : skin::Images()) {
      if (item.name != name) continue;
      const auto frames = skin::DrawImage(item);
      skin::Canvas strip(int(frames.size()) * (item.width + 2), item.height, skin::Rgb(30, 110, 66));
      for (std::size_t f = 0; f < frames.size(); ++f) strip.Draw(frames[f], int(f) * (item.width + 2), 0);
      plat::WriteWholeFile(plat::Utf8ToGbk(argv[i + 2]), skin::EncodePng(strip));
    }
  }
  for (int i = 2; i + 1 < argc; ++i) {
    // --all <file.png>: frame 0 to 5 of every image other than cards and buttons.
    if (std::string(argv[i]) != "--all") continue;
    const int width = 1200;
    std::vector<std::pair<std::pair<int, int>, skin::Canvas>> items;
    int x = 4, y = 4, rowH = 0;
    for (const auto& item : skin::Images()) {
      if (item.art == skin::Art::CardFaces || item.art == skin::Art::Button || item.name.rfind("kdf", 0) == 0) continue;
      const auto frames = skin::DrawImage(item);
      const int n = int(std::min<std::size_t>(frames.size(), 6));
      const int w = std::min(item.width, 400), h = std::min(item.height, 300);
      if (x + n * (w + 2) > width) x = 4, y += rowH + 6, rowH = 0;
      for (int f = 0; f < n; ++f) items.push_back({{x + f * (w + 2), y}, frames[std::size_t(f)].Crop(0, 0, w, h)});
      x += n * (w + 2) + 8;
      rowH = std::max(rowH, h);
    }
    // Pages of 900 rows: <file>.<page>.png.
    const int pageRows = 900;
    for (int page = 0; page * pageRows < y + rowH; ++page) {
      skin::Canvas sheet(width, pageRows, skin::Rgb(90, 90, 90));
      for (auto& [pos, c] : items) sheet.Draw(c, pos.first, pos.second - page * pageRows);
      plat::WriteWholeFile(plat::Utf8ToGbk(argv[i + 1]) + "." + std::to_string(page) + ".png",
                           skin::EncodePng(sheet));
    }
  }
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "--sheet") continue;
    if (!plat::WriteWholeFile(plat::Utf8ToGbk(argv[i + 1]), skin::EncodePng(skin::ContactSheet()))) {
      std::fprintf(stderr, "zelk-skin: could not write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
