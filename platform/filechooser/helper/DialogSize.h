// How large the open-file dialog may open: the toolkit remembers the last size and starts from
// its own default, either of which can be larger than a small screen, which would leave the
// filter and the buttons out of reach.
#pragma once

#include <algorithm>

namespace plat {

struct DialogSize {
  int width = 0;
  int height = 0;
};

// The wanted size, shrunk to nine tenths of the work area (the screen less its panels) on each
// side that is larger; a work area of no size leaves the wanted size alone.
inline DialogSize FitDialogToWorkArea(DialogSize wanted, DialogSize workArea) {
  auto fit = [](int want, int area) {
    if (area <= 0) return want;
    const int most = std::max(1, area * 9 / 10);
    return want <= 0 ? most : std::min(want, most);
  };
  return {fit(wanted.width, workArea.width), fit(wanted.height, workArea.height)};
}

}  // namespace plat
