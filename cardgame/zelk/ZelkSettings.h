// The four switches of the settings board, as the application keeps them (1 = on).
#pragma once

struct ZelkSettings {
  int soundEffect = 1;
  int music = 1;
  int rejectPassSound = 0;
  int rejectKanPaiAsk = 0;
};
