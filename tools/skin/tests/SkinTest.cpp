#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/runtime/ImageRecords.h"
#include "engine/runtime/KdrPack.h"
#include "engine/runtime/PpsImage.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/ResourceNames.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "tools/skin/Skin.h"

namespace {

using skin::ImageSpec;

std::uint32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::uint32_t Le16(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}

struct DecodedImage {
  ImageDesc desc{};
  DecodedImage() = default;
  DecodedImage(const DecodedImage&) = delete;
  ~DecodedImage() { ClearImageDesc(&desc); }
  const std::uint8_t* Frame(int f) const {
    return desc.pixels + std::size_t(f) * desc.width * desc.height * 4;
  }
};

class SkinOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new std::vector<skin::SkinFile>(skin::BuildSkin(4));
    packs_ = new std::map<std::string, std::string>;
    for (const auto& f : *files_) {
      if (f.path.size() > 4 && f.path.substr(f.path.size() - 4) == ".kdr")
        (*packs_)[plat::FileNameOf(f.path)] = f.bytes;
    }
  }
  static void TearDownTestSuite() {
    delete files_;
    delete packs_;
  }

  // The bytes of a resource (file name with its source extension) found in one pack.
  static bool Entry(const std::string& pack, const std::string& fileName, std::string* out) {
    auto it = packs_->find(pack);
    if (it == packs_->end()) return false;
    CLmMemPackFile reader(it->second.data(), it->second.size());
    if (!reader.IsOpen()) return false;
    const ResourceKey key = ResourceKeyOf(fileName);
    const std::uint32_t type = ResourceTypeHashOf(fileName);
    for (std::uint32_t i = 0; i < reader.WalkLimit(); ++i) {
      const PackEntry& e = reader.Directory()[i];
      if (!(e.key == key)) continue;
      if (e.typeHash != type) return false;
      auto bytes = reader.ReadEntryAlloc(i);
      if (!bytes) return false;
      out->assign(reinterpret_cast<const char*>(bytes.get()), e.length);
      return true;
    }
    return false;
  }

  static bool Decode(const ImageSpec& item, DecodedImage* img) {
    std::string bytes;
    if (!Entry(item.pack, item.name + ".pps", &bytes)) return false;
    return DecodePpsImage(bytes.data(), bytes.size(), &img->desc) != 0;
  }

  static const ImageSpec& Find(const std::string& name) {
    for (const auto& s : skin::Images())
      if (s.name == name) return s;
    static ImageSpec none;
    ADD_FAILURE() << "no image " << name;
    return none;
  }

  static std::vector<skin::SkinFile>* files_;
  static std::map<std::string, std::string>* packs_;
};

std::vector<skin::SkinFile>* SkinOutput::files_ = nullptr;
std::map<std::string, std::string>* SkinOutput::packs_ = nullptr;

TEST_F(SkinOutput, EveryImageIsInItsPackAndDecodesAsListed) {
  ASSERT_EQ(packs_->size(), 7u);
  for (const ImageSpec& item : skin::Images()) {
    SCOPED_TRACE(item.name);
    DecodedImage img;
    ASSERT_TRUE(Decode(item, &img));
    EXPECT_EQ(img.desc.width, item.width);
    EXPECT_EQ(img.desc.height, item.height);
    EXPECT_EQ(img.desc.frameCount, item.frames);
    EXPECT_TRUE(img.desc.flags & kImgAlpha);
    EXPECT_FALSE(img.desc.flags & kImgPpsBytes);
    if (item.frames > 1 && item.delay > 0) {
      ASSERT_TRUE(img.desc.flags & kImgDurations);
      for (int f = 0; f < item.frames; ++f) EXPECT_GT(img.desc.durations[f], 0u);
    }
    if (item.pairTrailer) {
      EXPECT_EQ(img.desc.stretchOffsetX, -3);
      EXPECT_EQ(img.desc.stretchOffsetY, -3);
    }
    // Something is drawn in every frame, and no pixel is the transparent key colour.
    const std::size_t px = std::size_t(img.desc.width) * img.desc.height;
    for (int f = 0; f < img.desc.frameCount; ++f) {
      const std::uint8_t* p = img.Frame(f);
      bool ink = false, magenta = false;
      for (std::size_t i = 0; i < px; ++i) {
        ink |= p[i * 4 + 3] != 0;
        magenta |= p[i * 4] == 255 && p[i * 4 + 1] == 0 && p[i * 4 + 2] == 255;
      }
      EXPECT_TRUE(ink) << "frame " << f;
      EXPECT_FALSE(magenta) << "frame " << f;
    }
  }
}

TEST_F(SkinOutput, NamesAreUniqueAcrossPacksAndAllFoundThroughTheResourceModule) {
  ResourceModule module;
  std::size_t entries = 0;
  for (const auto& [name, bytes] : *packs_) {
    const int walked = module.LoadPackFromMemory(bytes.data(), bytes.size());
    EXPECT_GT(walked, 0) << name;
    entries += std::size_t(walked);
  }
  // A key registered twice would hide one resource behind another.
  EXPECT_EQ(module.Count(), entries);
  for (const ImageSpec& item : skin::Images())
    EXPECT_TRUE(module.Exists(MakeResourceKey(item.name + ".imge"))) << item.name;
  for (const auto& s : skin::Sounds()) EXPECT_TRUE(module.Exists(MakeResourceKey(s.name + ".sound"))) << s.name;
  EXPECT_TRUE(module.Exists(MakeResourceKey("default.sound")));
  EXPECT_TRUE(module.Exists(MakeResourceKey("表情索引.text")));
}

TEST_F(SkinOutput, ReplayAndCardMasterNamesSitWhereTheyAreLoaded) {
  // Names the card master or the replay board asks for must be in their pack or an always-loaded one.
  const std::set<std::string> always = {skin::kFramePack, skin::kCommonPack, skin::kChatPack, skin::kFacePack,
                                        skin::kFacesPack};
  for (const ImageSpec& item : skin::Images()) {
    const bool master = item.name.rfind("bit_card", 0) == 0 || item.name == "btn_redcross" ||
                        item.name == "btn_popmenu" || item.name == "btn_Cardmaster";
    const bool replay = item.name.rfind("Rep_", 0) == 0;
    if (master) {
      EXPECT_TRUE(item.pack == skin::kMasterPack || always.count(item.pack)) << item.name;
    }
    if (replay) {
      EXPECT_TRUE(item.pack == skin::kReplayPack || always.count(item.pack)) << item.name;
    }
  }
  EXPECT_EQ(Find("btn_Cardmaster").pack, skin::kCommonPack);  // made before the card master's pack loads
}

TEST_F(SkinOutput, SoundsAreShortPcmWavs) {
  for (const auto& s : skin::Sounds()) {
    SCOPED_TRACE(s.name);
    std::string wav;
    ASSERT_TRUE(Entry(skin::kCommonPack, s.name + ".wav", &wav));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le16(wav, 20), 1u);      // PCM
    EXPECT_EQ(Le16(wav, 22), 1u);      // mono
    EXPECT_EQ(Le32(wav, 24), 22050u);  // rate
    EXPECT_EQ(Le16(wav, 34), 16u);     // bits
    const std::uint32_t data = Le32(wav, 40);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(data + 44, wav.size());
    EXPECT_NEAR(double(data) / 2 / 22050 * 1000, s.milliseconds, 2.0);
    // Not silence.
    int peak = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
      peak = std::max(peak, std::abs(int(std::int16_t(Le16(wav, i)))));
    EXPECT_GT(peak, 8000);
  }
}

TEST_F(SkinOutput, MusicIsAFormatZeroFileOfNotesOnlyAboutAMinuteLong) {
  std::string mid;
  ASSERT_TRUE(Entry(skin::kCommonPack, skin::kMusicFile, &mid));
  ASSERT_GE(mid.size(), 22u);
  ASSERT_EQ(mid.substr(0, 4), "MThd");
  const auto be16 = [&](std::size_t at) { return std::uint8_t(mid[at]) << 8 | std::uint8_t(mid[at + 1]); };
  const auto be32 = [&](std::size_t at) { return std::uint32_t(be16(at)) << 16 | std::uint32_t(be16(at + 2)); };
  EXPECT_EQ(be32(4), 6u);
  EXPECT_EQ(be16(8), 0);
  EXPECT_EQ(be16(10), 1);
  const int ppq = be16(12);
  ASSERT_EQ(mid.substr(14, 4), "MTrk");
  ASSERT_EQ(be32(18) + 22, mid.size());
  // Walk the track: no SysEx, every note on is switched off, ends with end-of-track.
  std::size_t at = 22;
  std::uint64_t ticks = 0, tempo = 500000;
  int open = 0, notes = 0;
  bool ended = false;
  for (int guard = 0; at < mid.size() && guard < 100000 && !ended; ++guard) {
    std::uint32_t delta = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t b = std::uint8_t(mid[at++]);
      delta = delta << 7 | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    ticks += delta;
    const std::uint8_t status = std::uint8_t(mid[at++]);
    ASSERT_TRUE(status & 0x80) << "running status at " << at;
    ASSERT_NE(status, 0xF0);
    ASSERT_NE(status, 0xF7);
    if (status == 0xFF) {
      const std::uint8_t type = std::uint8_t(mid[at++]);
      const std::uint8_t len = std::uint8_t(mid[at++]);
      if (type == 0x51) tempo = std::uint32_t(std::uint8_t(mid[at])) << 16 | be16(at + 1);
      ended = type == 0x2F;
      at += len;
    } else if ((status & 0xF0) == 0xC0) {
      at += 1;
    } else {
      const std::uint8_t kind = status & 0xF0;
      ASSERT_TRUE(kind == 0x80 || kind == 0x90);
      const bool on = kind == 0x90 && mid[at + 1] != 0;
      open += on ? 1 : -1;
      notes += on;
      at += 2;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(at, mid.size());
  EXPECT_EQ(open, 0);
  EXPECT_GT(notes, 100);
  const double seconds = double(ticks) / ppq * tempo / 1e6;
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 90.0);
}

TEST_F(SkinOutput, FaceIndexNamesEveryFaceWithItsPictures) {
  std::string index;
  ASSERT_TRUE(Entry(skin::kFacesPack, skin::kFaceIndexFile, &index));
  EXPECT_EQ(index.find('\n'), std::string::npos);
  std::vector<std::string> entries;
  for (std::size_t start = 0;;) {
    const std::size_t bar = index.find('|', start);
    entries.push_back(index.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  ASSERT_EQ(entries.size(), skin::FaceNames().size());
  // The chat box's picker has 10 x 8 cells, two of them page buttons: its first page is full.
  EXPECT_GE(entries.size(), 10u * 8u - 2u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = skin::FaceNames()[i];
    EXPECT_EQ(entries[i], name + "=" + std::to_string(i));
    // The chat code is '#' and four bytes: two double-byte characters.
    ASSERT_EQ(name.size(), 4u);
    EXPECT_GE(std::uint8_t(name[0]), 0x81);
    EXPECT_GE(std::uint8_t(name[2]), 0x81);
    std::string bytes;
    EXPECT_TRUE(Entry(skin::kFacePack, "kdf" + name + ".pps", &bytes)) << name;
    EXPECT_TRUE(Entry(skin::kFacesPack, "kdfs" + name + ".pps", &bytes)) << name;
  }
  for (const char* needed : {"打牌", "疑问", "抱歉", "没钱", "财神", "胜利", "大哭", "加油"})
    EXPECT_NE(index.find(std::string(needed) + "="), std::string::npos) << needed;
}

TEST_F(SkinOutput, CardIndexesAreDistinctInsideTheVisibleCorner) {
  // The part left visible when cards overlap (and the card master's crop) tells every card apart.
  const struct {
    const char* name;
    int w, h;
  } corners[] = {{"牌正面50x68", 12, 28}, {"牌正面71x96", 14, 30}, {"牌正面82x110", 16, 32}, {"牌正面98x132", 20, 40}};
  for (const auto& c : corners) {
    SCOPED_TRACE(c.name);
    DecodedImage img;
    ASSERT_TRUE(Decode(Find(c.name), &img));
    ASSERT_EQ(img.desc.frameCount, 54);
    std::set<std::string> seen;
    for (int f = 0; f < 54; ++f) {
      std::string corner;
      for (int y = 0; y < c.h; ++y)
        corner.append(reinterpret_cast<const char*>(img.Frame(f) + std::size_t(y) * img.desc.width * 4), c.w * 4);
      EXPECT_TRUE(seen.insert(corner).second) << "frame " << f;
    }
    // Diamonds and hearts are red, clubs and spades black: read the darkest index pixel.
    for (int f : {0, 13, 26, 39}) {
      int bestSum = 1000, r = 0, b = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          const std::uint8_t* p = img.Frame(f) + (std::size_t(y) * img.desc.width + x) * 4;
          if (p[3] == 255 && p[0] + p[1] + p[2] < bestSum) bestSum = p[0] + p[1] + p[2], r = p[2], b = p[0];
        }
      const bool red = f == 0 || f == 26;
      EXPECT_EQ(r > b + 80, red) << "frame " << f;
    }
  }
}

TEST_F(SkinOutput, GlyphsOfFixedNumberTextsAreTwoDigitsWideAndOneHigh) {
  // A double-byte glyph in a fixed number text is scaled to two digit widths by one digit height.
  const char* pairs[][2] = {{"word_zhang", "digit_restcard"}, {"word_fen", "digit_restcard"},
                            {"ScoreUnite", "ScoreDigit"},     {"char_第", "digit_MatchRank"},
                            {"char_名", "digit_MatchRank"}};
  for (auto& [glyph, digits] : pairs) {
    const ImageSpec& g = Find(glyph);
    const ImageSpec& d = Find(digits);
    EXPECT_EQ(g.width, 2 * d.width) << glyph;
    EXPECT_EQ(g.height, d.height) << glyph;
    EXPECT_GE(d.frames, 10) << digits;
  }
}

TEST_F(SkinOutput, CardImagesAreTheSizeTheirNamesSay) {
  int checked = 0;
  for (const ImageSpec& item : skin::Images()) {
    const std::size_t x = item.name.find('x');
    if (item.art != skin::Art::CardFaces && item.art != skin::Art::CardBack) continue;
    ASSERT_NE(x, std::string::npos) << item.name;
    std::size_t digits = x;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(item.name[digits - 1]))) --digits;
    DecodedImage img;
    ASSERT_TRUE(Decode(item, &img)) << item.name;
    EXPECT_EQ(img.desc.width, std::stoi(item.name.substr(digits, x - digits))) << item.name;
    EXPECT_EQ(img.desc.height, std::stoi(item.name.substr(x + 1))) << item.name;
    EXPECT_EQ(img.desc.frameCount, item.art == skin::Art::CardFaces ? 54 : 1) << item.name;
    ++checked;
  }
  EXPECT_EQ(checked, 8);
}

TEST_F(SkinOutput, FourFrameButtonsShowFourDifferentStates) {
  for (const ImageSpec& item : skin::Images()) {
    if (item.art != skin::Art::Button || item.frames != 4) continue;
    SCOPED_TRACE(item.name);
    DecodedImage img;
    ASSERT_TRUE(Decode(item, &img));
    const std::size_t bytes = std::size_t(item.width) * item.height * 4;
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) EXPECT_NE(std::memcmp(img.Frame(a), img.Frame(b), bytes), 0) << a << "/" << b;
  }
}

TEST_F(SkinOutput, PlayedOnceAnimationsMove) {
  for (const char* name : {"过牌提示", "animation_MatchBegin", "animation_MatchEnd"}) {
    const ImageSpec& item = Find(name);
    DecodedImage img;
    ASSERT_TRUE(Decode(item, &img)) << name;
    ASSERT_GE(img.desc.frameCount, 2) << name;
    ASSERT_TRUE(img.desc.flags & kImgDurations) << name;
    const std::size_t bytes = std::size_t(item.width) * item.height * 4;
    EXPECT_NE(std::memcmp(img.Frame(0), img.Frame(img.desc.frameCount - 1), bytes), 0) << name;
  }
}

// Banners with running dots ("尚未报名...", "正在计算排名..."): the dots of the last frame are
// drawn, and inside the board's border, whatever the caption's length.
TEST_F(SkinOutput, RunningDotsStayOnTheirBanner) {
  int looped = 0;
  for (const ImageSpec& item : skin::Images()) {
    if (item.art != skin::Art::Banner || item.style != 2 || item.frames != 4 || item.text.empty()) continue;
    SCOPED_TRACE(item.name);
    ++looped;
    DecodedImage img;
    ASSERT_TRUE(Decode(item, &img));
    const int w = int(img.desc.width), h = int(img.desc.height);
    int right = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t at = (std::size_t(y) * w + x) * 4;
        if (std::memcmp(img.Frame(0) + at, img.Frame(3) + at, 4) != 0) right = std::max(right, x);
      }
    EXPECT_GE(right, 0) << "no dots drawn";
    EXPECT_LT(right, w - 3) << "dots on or past the border";
  }
  EXPECT_GE(looped, 4);
}

TEST_F(SkinOutput, NineGridTemplatesHaveAnOpaqueBorderAndATransparentHole) {
  for (const char* name : {"系统信息框模板", "系统通知框模板"}) {
    const ImageSpec& item = Find(name);
    DecodedImage img;
    ASSERT_TRUE(Decode(item, &img)) << name;
    auto alpha = [&](int x, int y) { return img.Frame(0)[(std::size_t(y) * item.width + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 255) << name;
    EXPECT_EQ(alpha(item.width - 1, item.height - 1), 255) << name;
    EXPECT_EQ(alpha(item.width / 2, item.style), 0) << name;  // first hole row
    EXPECT_EQ(alpha(item.width / 2, item.style - 1), 255) << name;
    EXPECT_EQ(alpha(item.width / 2, item.height / 2), 0) << name;
  }
}

TEST_F(SkinOutput, WrittenFolderHasPacksLooseFilesAndTheSkinIni) {
  const std::string folder = ::testing::TempDir() + "zelk-skin-test/";
  ASSERT_TRUE(skin::WriteSkin(*files_, folder));
  ResourceModule module;
  for (const char* pack : {skin::kFramePack, skin::kCommonPack, skin::kChatPack, skin::kFacePack, skin::kFacesPack,
                           skin::kMasterPack, skin::kReplayPack})
    EXPECT_GT(module.LoadPack(folder + "skins/" + pack), 0) << pack;
  // The loose advert picture is named after its file.
  EXPECT_TRUE(module.AddFile(folder + "skins/advertback.bmp", nullptr) == MakeResourceKey("advertback.imge"));
  const std::string ini = folder + "skins/skin.ini";
  EXPECT_EQ(plat::GetProfileString(ini, "CommColors", "AdvHeader"), "8 88 53");
  EXPECT_EQ(plat::GetProfileString(ini, "CommColors", "TitleText"), "255 255 255");
  const std::string back = plat::GetProfileString(ini, "BitmapResource", "CommDlgBK");
  ASSERT_FALSE(back.empty());
  for (const std::string& bmp : {std::string("advertback.bmp"), back}) {
    auto bytes = plat::ReadWholeFile(folder + "skins/" + bmp);
    ASSERT_TRUE(bytes) << bmp;
    ASSERT_GE(bytes->size(), 54u);
    EXPECT_EQ(bytes->substr(0, 2), "BM");
    EXPECT_EQ(Le32(*bytes, 2), bytes->size());
    EXPECT_EQ(Le16(*bytes, 28), 24u);
    const std::uint32_t w = Le32(*bytes, 18), h = Le32(*bytes, 22);
    EXPECT_EQ(54 + ((w * 3 + 3) & ~3u) * h, bytes->size());
  }
}

TEST_F(SkinOutput, IsTheSameWhateverTheThreads) {
  const auto one = skin::BuildSkin(2);
  ASSERT_EQ(one.size(), files_->size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].path, (*files_)[i].path);
    EXPECT_TRUE(one[i].bytes == (*files_)[i].bytes) << one[i].path;
  }
}

TEST(SkinPng, ContactSheetEncodesAsPng) {
  skin::Canvas c(3, 2, skin::Rgb(10, 20, 30));
  const std::string png = skin::EncodePng(c);
  ASSERT_GE(png.size(), 8u + 25 + 12 + 12);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

}  // namespace

namespace {

std::string FromUtf8(const char8_t* text) {
  return plat::Utf8ToGbk(reinterpret_cast<const char*>(text));
}

TEST(SkinNames, AreGbkBytes) {
  // The names are looked up by the hash of their GBK bytes; a UTF-8 build of the list finds nothing.
  EXPECT_EQ(std::string(skin::kChatPack), FromUtf8(u8"聊天框资源包.kdr"));
  EXPECT_EQ(std::string(skin::kFaceIndexFile), FromUtf8(u8"表情索引.txt"));
  bool found = false;
  for (const auto& s : skin::Images()) {
    bool lossless = false;
    plat::GbkToUtf8(s.name, &lossless);
    EXPECT_TRUE(lossless) << s.name;
    found |= s.name == FromUtf8(u8"牌正面82x110");
  }
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

double Luminance(int r, int g, int b) {
  auto lin = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

}  // namespace

TEST_F(SkinOutput, TextTheProgramWritesOnABoardStandsOutFromIt) {
  // Boards whose texts the program draws in fixed colours, the colours (r, g, b), and the area of
  // the board they are written in.
  struct Case {
    const char* image;
    int r, g, b;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"游戏结果框", 0xFB, 0xCF, 0x01, 50, 84, 490, 250},  // own partnership's names
      {"游戏结果框", 0xE0, 0xEC, 0xD9, 50, 84, 490, 250},  // the other partnership's names
      {"游戏结果框", 250, 236, 160, 50, 84, 490, 250},     // the digits of "digit_Pen"
      {"bit_cardmaster", 255, 255, 255, 48, 14, 134, 31},   // the count "剩余%d张" at (50, 16)
      {"bit_cardmaster", 30, 30, 30, 8, 34, 234, 160},      // the rank columns below it
      {"bit_cardmaster_player", 255, 255, 255, 8, 3, 142, 18},  // the player's name on top
      {"bit_playerdetail", 0xE6, 0xD8, 0x38, 145, 38, 292, 56},   // the details board's name
      {"bit_playerdetail", 0xD6, 0xE8, 0x5B, 145, 66, 292, 106},  // its first two lines
      {"bit_playerdetail", 0xD1, 0xEC, 0xCD, 145, 66, 292, 266},  // its labels and other lines
      {"SystemMatchListBar", 115, 226, 149, 26, 57, 256, 77},  // the status line under the title
      {"SystemMatchListBar", 255, 255, 255, 26, 57, 256, 77},  // the sign-up count in it
      {"SystemMatchListBar", 198, 255, 10, 26, 57, 256, 77},   // the round clock's figures
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.r) + "," + std::to_string(c.g));
    const ImageSpec& item = Find(c.image);
    DecodedImage img;
    ASSERT_TRUE(Decode(item, &img));
    ASSERT_LE(c.right, int(img.desc.width));
    ASSERT_LE(c.bottom, int(img.desc.height));
    const double ink = Luminance(c.r, c.g, c.b);
    double worst = 100;
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) {
        const std::uint8_t* p = img.Frame(0) + (std::size_t(y) * img.desc.width + x) * 4;
        worst = std::min(worst, Contrast(ink, Luminance(p[2], p[1], p[0])));
      }
    EXPECT_GE(worst, 3.0);
  }
}

// The card counter opens at the foot of the side panel (at least 250 wide). Its top holds the
// count "剩余%d张" from x 50 (up to three digits, 14 px a character), then the "玩家▼" button,
// then the close button 13 px from the right edge; below, the fourteen rank columns of 16 px
// from x 10 (jokers, then the thirteen values).
TEST_F(SkinOutput, TheCardCounterHoldsItsRowsAndFitsTheSidePanel) {
  const ImageSpec& panel = Find("bit_cardmaster");
  const ImageSpec& pop = Find("btn_popmenu");
  const ImageSpec& close = Find("btn_redcross");
  EXPECT_LE(panel.width, 250 - 2 * 4);
  EXPECT_GE(panel.width, 50 + 14 * 3 + 7 * 3 + 4 + pop.width + 6 + close.width + 13);
  EXPECT_GE(panel.width, 10 + 14 * 16);
  EXPECT_GE(panel.height, 30 + 8 * 14);
}

// The key dialog draws its key at (8, 8) and its labels from x 60.
TEST_F(SkinOutput, TheSafeBoxKeyStandsLeftOfTheKeyDialogsLabels) {
  EXPECT_LE(8 + Find("保险箱钥匙").width, 60 - 2);
}

TEST_F(SkinOutput, BannersLeaveClearTheRowsTheProgramPutsSomethingOver) {
  // Between games the start button stands centred on the slogan's top edge. Those rows of the
  // banner are clear and the banner's own board lies below them.
  struct Case {
    const char* banner;
    const char* over;  // the image put over it
    bool centred;      // over its centre (else over its top edge)
  };
  const Case cases[] = {{"slogan", "btn_StartGame", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner);
    const ImageSpec& banner = Find(c.banner);
    const ImageSpec& over = Find(c.over);
    DecodedImage img;
    ASSERT_TRUE(Decode(banner, &img));
    const int h = int(img.desc.height);
    const int from = c.centred ? h / 2 - over.height / 2 : 0;
    const int to = c.centred ? h / 2 + over.height / 2 : over.height / 2;
    ASSERT_LT(to, h);
    int opaqueUnder = 0, opaqueElsewhere = 0;
    for (int f = 0; f < int(img.desc.frameCount); ++f)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < int(img.desc.width); ++x) {
          const std::uint8_t alpha = img.Frame(f)[(std::size_t(y) * img.desc.width + x) * 4 + 3];
          if (alpha != 0) ++(y >= from && y < to ? opaqueUnder : opaqueElsewhere);
        }
    EXPECT_EQ(opaqueUnder, 0);
    EXPECT_GT(opaqueElsewhere, 0);
  }
}

// A side board's plate is 40 high and draws the small portrait 33 rows from its outer edge; the
// user list shows the top 30 rows. The picture keeps to those rows, so it ends inside the plate.
TEST_F(SkinOutput, SmallPortraitsEndInsideThePlates) {
  DecodedImage img;
  ASSERT_TRUE(Decode(Find("Character5Type1"), &img));
  ASSERT_EQ(img.desc.height, 32);
  int inkBelow = 0, inkAbove = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < img.desc.width; ++x) (y >= 30 ? inkBelow : inkAbove) += img.Frame(0)[(y * img.desc.width + x) * 4 + 3] != 0;
  EXPECT_EQ(inkBelow, 0);
  EXPECT_GT(inkAbove, 32 * 20);
}

TEST(SkinNames, EveryPortraitARobotCanCarryIsDrawnInEverySize) {
  // The server gives a robot a portrait id below 187; its three sizes are looked up by name.
  std::set<std::string> names;
  for (const ImageSpec& s : skin::Images()) names.insert(s.name);
  for (int id : {0, 1, 2, 9, 10, 97, 186})
    for (int size = 1; size <= 3; ++size) {
      const std::string name = "Character" + std::to_string(id) + "Type" + std::to_string(size);
      EXPECT_TRUE(names.count(name)) << name;
    }
}
