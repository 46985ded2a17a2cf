// zelk-skin: lays our own skin into a program folder.
//   zelk-skin <program folder> [--sheet <file.png>] [--all <prefix>] [--dump <image> <file.png>]
#include <cstdio>
#include <string>
#include <algorithm>
#include <thread>
#include <vector>

#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "tools/skin/CommandLine.h"
#include "tools/skin/Skin.h"

int main(int argc, char** argv) {
  const skin::CommandLine line = skin::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // Help is tested first because the parser can return both: --help --hepl prints the usage and
  // exits with 0, not 2.
  if (line.help) {
    std::fputs(skin::kUsage, stdout);
    return 0;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "zelk-skin: %s\n%s", line.error.c_str(), skin::kUsage);
    return 2;
  }
  const std::string folder = plat::Utf8ToGbk(line.folder);
  // hardware_concurrency may return 0 when the count is unknown, so the result is held between 1
  // and 8.
  const int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  const auto files = skin::BuildSkin(threads);
  if (!skin::WriteSkin(files, folder)) {
    std::fprintf(stderr, "zelk-skin: could not build or write the skin under %s\n", line.folder.c_str());
    return 1;
  }
  for (const auto& [image, file] : line.dumps) {
    // Every frame of one image side by side, for looking at it.
    const std::string name = plat::Utf8ToGbk(image);
    for (const auto& item : skin::Images()) {
      if (item.name != name) continue;
      const auto frames = skin::DrawImage(item);
      // Cells are 2 pixels wider than a frame, so the background separates them: four frames of 50
      // make a strip of 208.
      skin::Canvas strip(int(frames.size()) * (item.width + 2), item.height, skin::Rgb(30, 110, 66));
      for (std::size_t f = 0; f < frames.size(); ++f) strip.Draw(frames[f], int(f) * (item.width + 2), 0);
      plat::WriteWholeFile(plat::Utf8ToGbk(file), skin::EncodePng(strip));
    }
  }
  for (const std::string& prefix : line.all) {
    // Frame 0 to 5 of every image other than cards and buttons.
    const int width = 1200;
    // Positions are collected first and drawn later, since the number of pages depends on where
    // the last row ends.
    std::vector<std::pair<std::pair<int, int>, skin::Canvas>> items;
    int x = 4, y = 4, rowH = 0;
    for (const auto& item : skin::Images()) {
      if (item.art == skin::Art::CardFaces || item.art == skin::Art::Button || item.name.rfind("kdf", 0) == 0) continue;
      const auto frames = skin::DrawImage(item);
      const int n = int(std::min<std::size_t>(frames.size(), 6));
      const int w = std::min(item.width, 400), h = std::min(item.height, 300);
      // y has to move before rowH is cleared. Six frames 71 wide take 438 plus a gap of 8, so
      // images start at 4 and 450; a third at 896 would end at 1334 and wraps.
      if (x + n * (w + 2) > width) x = 4, y += rowH + 6, rowH = 0;
      for (int f = 0; f < n; ++f) items.push_back({{x + f * (w + 2), y}, frames[std::size_t(f)].Crop(0, 0, w, h)});
      x += n * (w + 2) + 8;
      rowH = std::max(rowH, h);
    }
    // Pages of 900 rows: <prefix>.<page>.png.
    const int pageRows = 900;
    for (int page = 0; page * pageRows < y + rowH; ++page) {
      skin::Canvas sheet(width, pageRows, skin::Rgb(90, 90, 90));
      // Every item goes on every page, shifted up by the page's start, so one that crosses a
      // boundary shows on both: at y 850 and 100 high, it lands at 850 on page 0 and at -50 on
      // page 1.
      for (auto& [pos, c] : items) sheet.Draw(c, pos.first, pos.second - page * pageRows);
      plat::WriteWholeFile(plat::Utf8ToGbk(prefix) + "." + std::to_string(page) + ".png", skin::EncodePng(sheet));
    }
  }
  for (const std::string& sheet : line.sheets) {
    if (!plat::WriteWholeFile(plat::Utf8ToGbk(sheet), skin::EncodePng(skin::ContactSheet()))) {
      std::fprintf(stderr, "zelk-skin: could not write %s\n", sheet.c_str());
      return 1;
    }
  }
  return 0;
}
