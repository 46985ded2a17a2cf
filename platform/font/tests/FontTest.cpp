#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/font/Font.h"

namespace plat {
namespace {

TEST(FontLookup, ProgramFacesResolveToInstalledChineseFaces) {
  for (const char* face : {"宋体", "黑体", "幼圆", "SimSun", ""}) {
    FaceMatch m = ResolveFace(face);
    EXPECT_TRUE(m.found) << face;
    EXPECT_TRUE(m.cjk) << face << " -> " << m.family;
  }
  // The Song and Hei names reach different faces when both kinds are installed.
  EXPECT_NE(ResolveFace("宋体").family, ResolveFace("黑体").family);
}

// Each name the markup and skins use reaches its kind of face, also through a name that points at
// another name; the faces are those the project installs.
TEST(FontLookup, EachFaceNameReachesItsFamily) {
  const std::string song = "AR PL UMing CN", sharp = "WenQuanYi Zen Hei Sharp", micro = "WenQuanYi Micro Hei";
  const struct {
    const char* face;
    const std::string& family;
  } cases[] = {
      {"宋体", song},  {"新宋体", song}, {"SimSun", song},   {"NSimSun", song},         {"仿宋", song},
      {"楷体", song},  {"KaiTi", song},  {"楷体_GB2312", song}, {"黑体", sharp},        {"SimHei", sharp},
      {"幼圆", micro}, {"YouYuan", micro}, {"微软雅黑", micro}, {"Microsoft YaHei", micro},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveFace(c.face).family, c.family) << c.face;
}

TEST(FontLookup, UnknownFaceFallsBackToAChineseFace) {
  FaceMatch m = ResolveFace("没有这个字体 NoSuchFace", 700, true);
  EXPECT_TRUE(m.found);
  EXPECT_TRUE(m.cjk) << m.family;
}

TEST(GbkReader, StopsAtTheEndOfTheText) {
  struct Case {
    std::string text;
    std::size_t pos;
    std::size_t length;
    GbkChar ch;
  } cases[] = {
      {"a", 0, 1, 'a'},
      {"中", 0, 2, 0xD6D0},
      {"a\xD6", 1, 0, 0},                    // lone lead byte at the end
      {std::string("\xD6\0x", 3), 0, 0, 0},  // lead byte before a zero byte
      {std::string("a\0b", 3), 1, 0, 0},
      {"\x80"
       "b",
       0, 1, 0x80},  // 0x80 and 0xFF are not lead bytes
      {"\xFF", 0, 1, 0xFF},
      {"ab", 2, 0, 0},
  };
  for (const Case& c : cases) {
    GbkChar ch = 0;
    EXPECT_EQ(ReadGbkChar(c.text, c.pos, &ch), c.length) << c.text;
    if (c.length) {
      EXPECT_EQ(ch, c.ch);
    }
  }
}

// Every covered pixel of a drawn character lies in its cell, whatever the style and face.
TEST(FontDrawing, CharacterCoversPixelsOnlyInsideItsCell) {
  const int W = 120, H = 120, x0 = 40, y0 = 40;
  struct Style {
    const char* face;
    int size;
    int weight;
    bool italic;
    bool underline;
  } styles[] = {{"宋体", 12, 400, false, false}, {"宋体", 12, 700, true, false},
                {"宋体", 20, 400, false, true},  {"黑体", 16, 700, false, false},
                {"幼圆", 30, 400, true, true},   {"NoSuchFace", 14, 400, false, false}};
  for (const Style& s : styles) {
    auto font = SystemFonts().Open({s.face, s.size, s.weight, s.italic, s.underline});
    ASSERT_TRUE(font) << s.face;
    for (const char* text : {"中", "国", "g", "W", "j", "["}) {
      GbkChar ch = 0;
      ASSERT_NE(ReadGbkChar(text, 0, &ch), 0u);
      std::vector<std::uint8_t> px(W * H * 4, 0);
      DrawChar(*font, {px.data(), W, H, W * 4}, x0, y0, ch, 0xFFFFFF);
      const int cellW = font->Advance(ch);
      int inside = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          if (px[(y * W + x) * 4 + 3] == 0) continue;
          const bool inCell = x >= x0 && x < x0 + cellW && y >= y0 && y < y0 + s.size;
          ASSERT_TRUE(inCell) << s.face << " " << s.size << " " << text << " at " << x << "," << y;
          ++inside;
        }
      EXPECT_GT(inside, 0) << s.face << " " << s.size << " " << text;
    }
  }
}

TEST(FontDrawing, CellNarrowerThanTheGlyphClipsIt) {
  auto font = SystemFonts().Open({"宋体", 16, 400, false, false});
  ASSERT_TRUE(font);
  std::vector<std::uint8_t> cell(40 * 40, 0);
  ASSERT_TRUE(font->RenderChar(0xD6D0, 5, {cell.data(), 40, 40, 40}));  // 中
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (x >= 5 || y >= 16) {
        ASSERT_EQ(cell[y * 40 + x], 0) << x << "," << y;
      }
}

TEST(FontDrawing, ColourLandsInBlueGreenRedOrderAndIdeographsAreFullWidth) {
  auto font = SystemFonts().Open({"宋体", 12, 400, false, false});
  ASSERT_TRUE(font);
  EXPECT_EQ(MeasureText(*font, "中文").width, 24);
  EXPECT_EQ(MeasureText(*font, "中文").height, 12);
  EXPECT_EQ(MeasureText(*font, "中\xD6").width, 12);  // the lone lead byte ends the text
  const int W = 40, H = 16;
  std::vector<std::uint8_t> px(W * H * 4, 0);
  EXPECT_EQ(DrawText(*font, {px.data(), W, H, W * 4}, 2, 2, "中文", 0x123456), 26);
  int exact = 0;
  for (int i = 0; i < W * H; ++i)
    if (px[i * 4 + 3] == 255) {
      EXPECT_EQ(px[i * 4 + 0], 0x12);
      EXPECT_EQ(px[i * 4 + 1], 0x34);
      EXPECT_EQ(px[i * 4 + 2], 0x56);
      ++exact;
    }
  EXPECT_GT(exact, 10);
  // Half opacity leaves no pixel fully opaque.
  std::fill(px.begin(), px.end(), 0);
  DrawText(*font, {px.data(), W, H, W * 4}, 2, 2, "中文", 0x123456, 128);
  for (int i = 0; i < W * H; ++i) ASSERT_LE(px[i * 4 + 3], 128);
}

// The kept faces and glyphs draw exactly what a face freshly opened from its file draws, in every
// style (plain glyphs come from one store, synthesised and large ones from another), and drawing
// a character twice gives the same cell.
TEST(FontDrawing, KeptGlyphsDrawWhatAFreshlyOpenedFaceDraws) {
  const FontSpec specs[] = {{"宋体", 12, 400, false, false}, {"宋体", 12, 700, false, false},
                            {"宋体", 14, 400, true, false},  {"黑体", 16, 700, true, true},
                            {"幼圆", 22, 400, false, true},  {"黑体", 120, 400, false, false},
                            {"宋体", 0, 400, false, false}};
  const int side = 130;
  for (const FontSpec& font : specs) {
    auto kept = SystemFonts().Open(font);
    auto fresh = UncachedFonts().Open(font);
    ASSERT_TRUE(kept && fresh) << font.face << " " << font.size;
    EXPECT_EQ(kept->Family(), fresh->Family());
    for (int round = 0; round < 2; ++round) {
      for (const char* text : {"中", "国", "g", "W", "j", "[", " ", "\xA1\xA1"}) {
        GbkChar ch = 0;
        ASSERT_NE(ReadGbkChar(text, 0, &ch), 0u);
        const int advance = fresh->Advance(ch);
        ASSERT_EQ(kept->Advance(ch), advance) << font.face << " " << font.size << " " << text;
        std::vector<std::uint8_t> a(side * side, 0), b(side * side, 0);
        const bool drewA = kept->RenderChar(ch, advance, {a.data(), side, side, side});
        const bool drewB = fresh->RenderChar(ch, advance, {b.data(), side, side, side});
        EXPECT_EQ(drewA, drewB) << font.face << " " << font.size << " " << text;
        ASSERT_EQ(a, b) << font.face << " " << font.size << " " << font.weight << " " << text;
      }
    }
  }
}

}  // namespace
}  // namespace plat
