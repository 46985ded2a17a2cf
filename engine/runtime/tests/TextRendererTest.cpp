/*
 * Checks the text renderer's layout, markup, blending, glyph reuse and caption fitting against
 * hand-computed numbers. Most tests go through Fixture, which hands the renderer fake fonts that
 * write a running draw number into the pixels and log the same call; Layout then joins pixels and
 * log into one Glyph for each draw. A few tests use real system faces instead, where only ink
 * bounds or equality between two renderers can be checked. A layout that ends normally leaves its
 * tags' state in the renderer, so table-driven tests build a new Fixture for each case or set the
 * font state again before each run.
 */
#include "engine/runtime/TextRenderer.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Gbk.h"

namespace {

// Glyph cells without a real face. Each draw marks its cell's top-left pixel with coverage equal
// to its draw number (1 to 254) and the bottom-right pixel with 255, so a layout's positions and
// cell sizes can be read back from the target; `uniform` fills the whole cell instead.
struct DrawLog {
  // One entry for each RenderChar call, including calls whose cell is clipped away entirely, so an
  // entry's index plus one is its draw number.
  struct Draw {
    plat::GbkChar ch;
    plat::FontSpec fontSpec;
    int cellWidth;
    int rows;
  };
  std::vector<Draw> draws;
  // Counts calls to Open over the life of the log. Layout clears draws but not this, so the number
  // accumulates across several Layout calls on one Fixture.
  int opens = 0;
  // Zero selects the marker pixels. Any other value becomes the coverage of the whole cell, which
  // makes glyph positions unreadable, so the tests that set it look at the pixels themselves.
  int uniform = 0;
};

// Keeps a reference to the log, so the log must outlive every font and any renderer that may still
// hold one.
class FakeFont : public plat::Font {
 public:
  FakeFont(const plat::FontSpec& fontSpec, DrawLog& log) : spec_(fontSpec), log_(log) {}
  const plat::FontSpec& Settings() const override { return spec_; }
  std::string Family() const override { return "fake"; }
  // Codes above 0xFF are double-byte characters and take the full size; the others take half,
  // rounded down. Size 15 gives 7 here, while the layout test expects a cell of 8, so the cell
  // width the renderer passes in is its own figure and not this one.
  int Advance(plat::GbkChar ch) override { return ch > 0xFF ? spec_.size : spec_.size / 2; }
  bool RenderChar(plat::GbkChar ch, int cellWidth, plat::CoverageView cell) override {
    // Logged before the clipping check, so the size after the push is this call's 1-based number
    // even when nothing ends up being drawn.
    log_.draws.push_back({ch, spec_, cellWidth, cell.height});
    // The cell may be smaller than the glyph, so both extents are cut to the view. Without that
    // the bottom-right marker would be written outside the buffer.
    const int w = std::min(cellWidth, cell.width), h = std::min(spec_.size, cell.height);
    if (w <= 0 || h <= 0) return false;
    if (log_.uniform) {
      for (int y = 0; y < h; ++y) std::memset(cell.pixels + y * cell.pitch, log_.uniform, w);
      return true;
    }
    // The number has to fit a byte and stay off 255, the value of the end marker. From the 255th
    // draw on, positions can't be recovered; the characters still can, because they come from the
    // log.
    cell.pixels[0] = static_cast<std::uint8_t>(log_.draws.size());
    cell.pixels[(h - 1) * cell.pitch + w - 1] = 255;
    return true;
  }

 private:
  plat::FontSpec spec_;
  DrawLog& log_;
};

class FakeFonts : public plat::FontProvider {
 public:
  explicit FakeFonts(DrawLog& log) : log_(log) {}
  std::unique_ptr<plat::Font> Open(const plat::FontSpec& fontSpec) override {
    ++log_.opens;
    return std::make_unique<FakeFont>(fontSpec, log_);
  }

 private:
  DrawLog& log_;
};

// Value-initialisation zeroes pitch, margins, rowspace, italic and underline. At the default size
// of 12 a single-byte character is 6 wide and a double-byte one 12, which are the steps behind
// most expected positions below.
FontState BaseState(int size = 12) {
  FontState st{};
  std::strcpy(st.face, "宋体");
  st.colour = 0x00123456;
  st.size = st.advanceSize = size;
  st.weight = 400;
  st.wrap = 1;
  st.alpha = 255;
  return st;
}

// A glyph found in the target: where its cell lies and what was drawn there.
struct Glyph {
  int x, y, w, h;
  plat::GbkChar ch;
  std::uint32_t colour;  // 0x00BBGGRR read back from the pixel
};

// Member order matters: log is built before fonts and fonts before renderer, and destruction runs
// the other way, so the references stay valid until the renderer is gone.
struct Fixture {
  DrawLog log;
  FakeFonts fonts{log};
  // Every glyph through the font: the draw log is what the layout asked for.
  CLmTextRenderer renderer{fonts, false};
  int W = 100, H = 100;
  std::vector<std::uint8_t> px;

  Fixture() {
    renderer.CreateCanvas();
    renderer.SetFontState(BaseState());
  }

  // Lays `text` out from an exact-size heap copy, so reading past its end shows under ASan.
  std::vector<Glyph> Layout(std::string_view text, int x = 0, int y = 0) {
    // An all-zero target makes the alpha written by a glyph equal to its coverage, as long as the
    // state's alpha is 255. A lower alpha scales it, and the draw numbers could no longer be read
    // back.
    px.assign(static_cast<std::size_t>(W) * H * 4, 0);
    // Restarts the draw numbers at 1, so they match indexes into the glyph vector built below.
    log.draws.clear();
    std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
    std::memcpy(copy.get(), text.data(), text.size());
    renderer.LayoutText(px.data(), W, H, x, y, std::string_view(copy.get(), text.size()));
    // A glyph whose number pixel is clipped or overwritten by a later one keeps x and y at -1.
    std::vector<Glyph> glyphs(log.draws.size(), Glyph{-1, -1, 0, 0, 0, 0});
    for (int py = 0; py < H; ++py)
      for (int pxl = 0; pxl < W; ++pxl) {
        const std::uint8_t* p = &px[(py * W + pxl) * 4];
        // Skips untouched pixels, end markers and values that match no logged draw; what remains
        // is a draw number, one more than the index.
        if (p[3] == 0 || p[3] == 255 || p[3] > glyphs.size()) continue;
        Glyph& g = glyphs[p[3] - 1];
        g.x = pxl;
        g.y = py;
        // Pixels are stored B, G, R, A. The base colour 0x00123456 arrives as bytes 0x12, 0x34,
        // 0x56 and is put together again as 0x123456.
        g.colour = p[2] | p[1] << 8 | p[0] << 16;
      }
    // Character and cell size come from the log and not from the pixels, so they are right even
    // for a glyph that left no visible marker.
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      glyphs[k].ch = log.draws[k].ch;
      glyphs[k].w = log.draws[k].cellWidth;
      glyphs[k].h = log.draws[k].rows;
    }
    return glyphs;
  }
};

// Turns the draws back into GBK bytes, high byte first. Comparing the result with a string literal
// works only if the literals are compiled to GBK.
std::string Chars(const std::vector<Glyph>& gs) {
  std::string s;
  for (const Glyph& g : gs) {
    if (g.ch > 0xFF) s.push_back(static_cast<char>(g.ch >> 8));
    s.push_back(static_cast<char>(g.ch & 0xFF));
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// Layout arithmetic

TEST(TextLayout, PositionsLineBreaksAndSizesFollowTheGrid) {
  struct Pos {
    int x, y, h;
  };
  struct Case {
    const char* name;
    std::string text;
    int width;
    std::string drawn;
    std::vector<Pos> at;  // cell top-left and height of each drawn character, in order
    // These trail the struct with defaults, so a case lists values only up to the last one it
    // needs: a tail of 0, 3 means pitch 0 and rowspace 3.
    int pitch = 0, rowspace = 0, leftMargin = 0, rightMargin = 0;
    int x = 0, y = 0;
  } cases[] = {
      {"grid", "ab中c", 100, "ab中c", {{0, 0, 12}, {6, 0, 12}, {12, 0, 12}, {24, 0, 12}}},
      {"size tag", "<size=20>abc", 100, "abc", {{0, 0, 20}, {10, 0, 20}, {20, 0, 20}}},
      {"empty tag is text", "<>abc", 100, "<>abc", {{0, 0, 12}, {6, 0, 12}, {12, 0, 12}, {18, 0, 12}, {24, 0, 12}}},
      {"pitch, doubled before wide", "ab中", 100, "ab中", {{0, 0, 12}, {8, 0, 12}, {18, 0, 12}}, 2},
      {"wraps at the width", "abcdef", 30, "abcdef",
       {{0, 0, 12}, {6, 0, 12}, {12, 0, 12}, {18, 0, 12}, {24, 0, 12}, {0, 12, 12}}},
      {"rowspace", "abcdef", 30, "abcdef",
       {{0, 0, 12}, {6, 0, 12}, {12, 0, 12}, {18, 0, 12}, {24, 0, 12}, {0, 15, 12}}, 0, 3},
      {"right margin", "abcde", 30, "abcde",
       {{0, 0, 12}, {6, 0, 12}, {12, 0, 12}, {18, 0, 12}, {0, 12, 12}}, 0, 0, 0, 6},
      {"new line", "ab\ncd", 100, "abcd", {{0, 0, 12}, {6, 0, 12}, {0, 12, 12}, {6, 12, 12}}},
      {"break tag", "ab<break>cd", 100, "abcd", {{0, 0, 12}, {6, 0, 12}, {0, 12, 12}, {6, 12, 12}}},
      {"mixed sizes share the bottom", "a<size=20>b", 100, "ab", {{0, 8, 12}, {6, 0, 20}}},
      {"next line is as high as the size", "a<size=20>b\nc<size=12>d", 100, "abcd",
       {{0, 8, 12}, {6, 0, 20}, {0, 20, 20}, {10, 28, 12}}},
      {"start moves to the left margin", "ab", 100, "ab", {{10, 5, 12}, {16, 5, 12}}, 0, 0, 10, 0, 3, 5},
      {"left margin tag", "<leftmargin=20>abc", 37, "abc", {{20, 0, 12}, {26, 0, 12}, {20, 12, 12}}},
      {"wrapped lines start at the left margin", "abcd", 26, "abcd",
       {{4, 0, 12}, {10, 0, 12}, {16, 0, 12}, {4, 12, 12}}, 0, 0, 4},
      {"first line from x, then the margin", "中中", 30, "中中", {{17, 0, 12}, {0, 12, 12}}, 0, 0, 0, 0, 17},
      {"space not drawn", "a b", 100, "ab", {{0, 0, 12}, {12, 0, 12}}},
      {"underline draws spaces", "<underline>a b", 100, "a b", {{0, 0, 12}, {6, 0, 12}, {12, 0, 12}}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.W = c.width;
    FontState st = BaseState();
    st.pitch = c.pitch;
    st.rowspace = c.rowspace;
    st.leftMargin = c.leftMargin;
    st.rightMargin = c.rightMargin;
    f.renderer.SetFontState(st);
    std::vector<Glyph> gs = f.Layout(c.text, c.x, c.y);
    EXPECT_EQ(Chars(gs), c.drawn) << c.name;
    // Stops the test before the loop, which would otherwise index past the shorter of the two
    // vectors.
    ASSERT_EQ(gs.size(), c.at.size()) << c.name;
    for (std::size_t k = 0; k < gs.size(); ++k) {
      EXPECT_EQ(gs[k].x, c.at[k].x) << c.name << " #" << k;
      EXPECT_EQ(gs[k].y, c.at[k].y) << c.name << " #" << k;
      EXPECT_EQ(gs[k].h, c.at[k].h) << c.name << " #" << k;
    }
  }
}

TEST(TextLayout, CellIsTheHalfOrFullAdvanceAndTheSize) {
  Fixture f;
  // The cells start at 0, 6 and 18, since 6 + 12 = 18. The last is 8 wide, which puts its end
  // marker in column 25 of row 14, the pixel checked at the end.
  std::vector<Glyph> gs = f.Layout("a中<size=15>b");
  ASSERT_EQ(gs.size(), 3u);
  EXPECT_EQ(gs[0].w, 6);
  EXPECT_EQ(gs[1].w, 12);
  EXPECT_EQ(gs[2].w, 8);  // (15 + 1) / 2
  EXPECT_EQ(gs[2].h, 15);
  // The bottom-right marker of the 15-pixel glyph lies on the line bottom.
  EXPECT_EQ(f.px[((15 - 1) * f.W + 18 + 8 - 1) * 4 + 3], 255);
}

// At size 14 a letter is 7 wide, so four take 28 of 30 pixels and a fifth would need 35. Without
// wrap the layout ends there; with wrap and height 20 it ends because a second line would reach
// 28. In the pitch case the wide character's 12 would fit into 14, but the doubled pitch of 4 in
// front of it brings the need to 16.
TEST(TextLayout, StopsWithoutWrapOrHeightAndRestoresTheState) {
  struct Case {
    const char* name;
    std::string text;
    int width, height, wrap;
    std::string drawn;
    int pitch = 0;
  } cases[] = {
      {"no wrap stops at the right margin", "<size=14><c=255>abcdefgh", 30, 100, 0, "abcd"},
      {"height limit", "<size=14>abcdefgh", 30, 20, 1, "abcd"},
      {"wide character wider than the target", "ab中", 10, 100, 1, "ab"},
      {"pitch keeps a wide character off every line", "a中", 14, 100, 1, "a", 2},
      // The tag moves the line start after the first pass: the line no longer fits when drawn.
      {"left margin moved mid-line", "a<leftmargin=25>b", 30, 100, 1, ""},
      {"... with lines that do not move down", "<rowspace=-12>a<leftmargin=25>b", 30, 100, 1, ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.W = c.width;
    f.H = c.height;
    FontState st = BaseState();
    st.wrap = c.wrap;
    st.pitch = c.pitch;
    f.renderer.SetFontState(st);
    EXPECT_EQ(Chars(f.Layout(c.text)), c.drawn) << c.name;
    // A height of zero tells an early stop from a normal end. The checks after it show that such a
    // stop also undoes the size and colour tags already applied.
    EXPECT_EQ(f.renderer.ResultHeight(), 0) << c.name;
    FontState after{};
    f.renderer.GetFontState(&after);
    EXPECT_EQ(after.size, 12) << c.name;
    EXPECT_EQ(after.colour, st.colour) << c.name;
    EXPECT_GT(f.renderer.MeasureText(c.width, c.text), 0) << c.name;  // measuring ends too
  }
}

TEST(TextLayout, NormalEndLeavesTheTaggedStateAndReportsExtent) {
  Fixture f;
  f.Layout("ab<size=20>c\nd");
  FontState after{};
  f.renderer.GetFontState(&after);
  EXPECT_EQ(after.size, 20);
  EXPECT_EQ(f.renderer.ResultHeight(), 40);  // line 1: 20 high; line 2 starts 20 high
  EXPECT_EQ(f.renderer.WidestLineEnd(), 22);
}

// The limit concerns the size a call starts with. A size tag of 999 is cut to 300 and its text is
// still drawn, as StyleTagsReachTheFont expects.
TEST(TextLayout, SizeFromThreeHundredDrawsNothing) {
  Fixture f;
  f.renderer.SetFontState(BaseState(300));
  EXPECT_TRUE(f.Layout("abc").empty());
  EXPECT_EQ(f.renderer.MeasureText(100, "abc"), 0);
}

// A line without characters counts as 1 high: the empty text measures 1, and a, an empty line and
// b measure 12 + 1 + 12 = 25. A lone lead byte at the end adds nothing.
TEST(TextMeasure, HeightIsTheBottomOfTheLastLine) {
  struct Case {
    std::string text;
    int width;
    int height;
    // Rowspace is added between lines only, so the second check expects it lines - 1 times: 25
    // becomes 25 + 4 * 2 = 33 for the three-line text.
    int lines;
  } cases[] = {
      {"", 100, 1, 1},        {"abc", 100, 12, 1},         {"abcdef", 18, 24, 2},
      {"a\n\nb", 100, 25, 3}, {"<size=20>ab", 100, 20, 1}, {"ab\xD6", 100, 12, 1},
      {"中中中", 30, 24, 2},
  };
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.renderer.MeasureText(c.width, c.text), c.height) << c.text;
    FontState st = BaseState();
    st.rowspace = 4;
    f.renderer.SetFontState(st);
    EXPECT_EQ(f.renderer.MeasureText(c.width, c.text), c.height + 4 * (c.lines - 1)) << c.text;
  }
}

// ---------------------------------------------------------------------------------------------
// Markup

TEST(TextMarkup, ColourTagsAndTheirEnds) {
  Fixture f;
  std::vector<Glyph> gs = f.Layout("<color=255>x</color>y<rgb=10,20,30>z<c=65280>w</color>v");
  ASSERT_EQ(Chars(gs), "xyzwv");
  EXPECT_EQ(gs[0].colour, 255u);
  EXPECT_EQ(gs[1].colour, 0x123456u);
  EXPECT_EQ(gs[2].colour, 10u + 20u * 256 + 30u * 65536);
  EXPECT_EQ(gs[3].colour, 65280u);
  EXPECT_EQ(gs[4].colour, 10u + 20u * 256 + 30u * 65536);  // the colour before the last tag
}

TEST(TextMarkup, RejectedTagsAreDrawnAsText) {
  struct Case {
    std::string text;
    std::string drawn;
  } cases[] = {
      {"<rgb=10,20>x", "<rgb=10,20>x"},
      {"<rgb=1,2,3,4>x", "<rgb=1,2,3,4>x"},
      {"<nosuch=1>x", "<nosuch=1>x"},
      {"<// comment>x", "<//comment>x"}  /* spaces are not drawn */,
      {"< >x", "<>x"},
      {"a<>b", "a<>b"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.W = 300;
    EXPECT_EQ(Chars(f.Layout(c.text)), c.drawn) << c.text;
  }
}

// Style tags interact: a later size or bold tag clears italic and underline, while italic followed
// by underline keeps both. Tag names ignore case, and Latin face names reach the font in lower
// case. When one part of a semicolon list is invalid, the valid size in the same list isn't
// applied either.
TEST(TextMarkup, StyleTagsReachTheFont) {
  struct Case {
    std::string text;
    int weight, size;
    bool italic, underline;
    std::string face;
  } cases[] = {
      {"<bold>x", 700, 12, false, false, "宋体"},
      {"<bold=600>x", 600, 12, false, false, "宋体"},
      {"<bold=600>a</bold>x", 400, 12, false, false, "宋体"},
      {"<italic><underline>x", 400, 12, true, true, "宋体"},
      {"<italic><size=14>x", 400, 14, false, false, "宋体"},
      {"<underline><bold>x", 700, 12, false, false, "宋体"},
      {"<italic;/italic>x", 400, 12, false, false, "宋体"},
      {"<size=20></size>x", 400, 12, false, false, "宋体"},
      {"<SIZE=16>x", 400, 16, false, false, "宋体"},
      {"<size=999>x", 400, 300, false, false, "宋体"},
      {"<fontname=\"黑体\">x", 400, 12, false, false, "黑体"},
      {"<fontname=\"SimHei\">x", 400, 12, false, false, "simhei"},
      {"<fontname=幼圆>a</fontname>x", 400, 12, false, false, "宋体"},
      {"<c=255;bogus;size=20>x", 400, 12, false, false, "宋体"},
      {"<c=255; size = 20>x", 400, 12, false, false, "宋体"},
      {"<c=255;size=20>x", 400, 20, false, false, "宋体"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.W = 400;
    // Leaves room for the largest case, a glyph 300 high; with the default height of 100 it would
    // not fit and nothing would be logged for it.
    f.H = 310;
    std::vector<Glyph> gs = f.Layout(c.text);
    ASSERT_FALSE(gs.empty()) << c.text;
    // Only the final x matters. A rejected tag is drawn as text before it and fills the earlier
    // entries.
    const plat::FontSpec& fontSpec = f.log.draws.back().fontSpec;
    EXPECT_EQ(gs.back().ch, plat::GbkChar{'x'}) << c.text;
    EXPECT_EQ(fontSpec.weight, c.weight) << c.text;
    EXPECT_EQ(fontSpec.size, c.size) << c.text;
    EXPECT_EQ(fontSpec.italic, c.italic) << c.text;
    EXPECT_EQ(fontSpec.underline, c.underline) << c.text;
    EXPECT_EQ(fontSpec.face, c.face) << c.text;
  }
}

// The rowspace in force at a line break decides the gap: the tag before the first break puts d at
// 12 + 5 = 17, and its end tag before the second puts e at 17 + 12 = 29. The right margin leaves
// 100 - 88 = 12 pixels, so g wraps to 29 + 12 = 41.
TEST(TextMarkup, SpacingAndMarginTagsAndTheirEnds) {
  Fixture f;
  std::vector<Glyph> gs = f.Layout("<pitch=4>ab</pitch>c<rowspace=5>\nd</rowspace>\ne<rightmargin=88>fg");
  ASSERT_EQ(Chars(gs), "abcdefg");
  EXPECT_EQ(gs[1].x, 10);  // 6 + 4
  EXPECT_EQ(gs[2].x, 16);  // pitch back to 0
  EXPECT_EQ(gs[3].y, 17);  // 12 + 5
  EXPECT_EQ(gs[4].y, 29);  // rowspace back to 0
  EXPECT_EQ(gs[5].x, 6);
  EXPECT_EQ(gs[6].y, 41);  // the right margin leaves room for one character only
}

// Skipped tags take no width, so b follows a directly at 6. A script tag's text is kept in lower
// case and moves the script state from -1 to 0; CreateCanvas clears both again.
TEST(TextMarkup, CommentAndScriptTagsAreSkipped) {
  Fixture f;
  EXPECT_EQ(f.renderer.ScriptState(), -1);
  std::vector<Glyph> gs = f.Layout("<//>a<Script:Run(1)>b<script>c");
  EXPECT_EQ(Chars(gs), "abc");
  EXPECT_EQ(gs[1].x, 6);
  EXPECT_EQ(f.renderer.ScriptState(), 0);
  ASSERT_FALSE(f.renderer.Scripts().empty());
  EXPECT_EQ(f.renderer.Scripts().front(), "script:run(1)");
  f.renderer.CreateCanvas();
  EXPECT_TRUE(f.renderer.Scripts().empty());
  EXPECT_EQ(f.renderer.ScriptState(), -1);
}

// Takes the tag's content without its brackets and only judges it: after accepting a size and a
// script, the size is still 12 and no script has been recorded.
TEST(TextMarkup, IsAcceptedTagChangesNothing) {
  Fixture f;
  EXPECT_TRUE(f.renderer.IsAcceptedTag("size=20"));
  EXPECT_TRUE(f.renderer.IsAcceptedTag("script:x"));
  EXPECT_FALSE(f.renderer.IsAcceptedTag("rgb=1,2"));
  EXPECT_FALSE(f.renderer.IsAcceptedTag(""));
  EXPECT_FALSE(f.renderer.IsAcceptedTag(std::string(256, 'c')));
  FontState st{};
  f.renderer.GetFontState(&st);
  EXPECT_EQ(st.size, 12);
  EXPECT_TRUE(f.renderer.Scripts().empty());
}

// Every text below is handed over without a terminator; ASan would report a read past it.
TEST(TextMarkup, MalformedTextStaysInsideItsBytes) {
  struct Case {
    const char* name;
    // Texts with an embedded zero byte are built with an explicit length, because a plain literal
    // would be cut at the zero. The 13 counts 2 letters, the zero, 9 tag bytes and 1 letter.
    std::string text;
    std::string drawn;
  } cases[] = {
      {"unclosed tag", "ab<size=20", "ab<size=20"},
      {"tag opener at the end", "ab<", "ab<"},
      {"tag at the very end", "ab<size=20>", "ab"},
      {"break at the end", "ab<break>", "ab"},
      {"lone lead byte at the end", "ab\xD6", "ab"},
      {"lone lead byte inside an unclosed tag", "a<c=1\xD6", "a<c=1"},
      {"zero byte ends the text", std::string("ab\0<size=20>c", 13), "ab"},
      {"lead byte before a zero byte", std::string("a\xD6\0b", 4), "a"},
      {"invalid trail byte pairs", "\x81\x20x", "\x81\x20x"},
      {"0xFF is one byte", "\xFFx", "\xFFx"},
      {"'>' out of reach", "<" + std::string(256, 'a') + ">", "<" + std::string(256, 'a') + ">"},
      {"'>' just in reach", "<c=1" + std::string(251, ' ') + ">x", "x"},
      {"only a tag", "<size=20>", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The longest text has 258 single-byte cells, 1548 pixels, and has to stay on one line in a
    // target only 30 high. It also exceeds the 254 usable draw numbers, so only characters are
    // compared here.
    f.W = 4000;
    f.H = 30;
    EXPECT_EQ(Chars(f.Layout(c.text)), c.drawn) << c.name;
    EXPECT_GT(f.renderer.MeasureText(4000, c.text), 0) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Blending

TEST(TextBlend, CoverageOverTransparentAndOpaquePixels) {
  // The effective coverage is 200 at alpha 255 and 128 * 200 / 256 = 100 at alpha 128. Over an
  // existing pixel, red 30 becomes (255 * 200 + 30 * 55) / 256 = 205, and the resulting alpha is
  // the larger of old and new: 200 over 50 gives 200, but 100 over 250 leaves 250.
  struct Case {
    int alpha;
    std::uint8_t before[4];  // B, G, R, A
    std::uint8_t after[4];
  } cases[] = {
      {255, {0, 0, 0, 0}, {0, 0, 255, 200}},              // transparent: the colour at coverage
      {128, {0, 0, 0, 0}, {0, 0, 255, 100}},              // 128 * 200 / 256
      {255, {10, 20, 30, 50}, {2, 4, 205, 200}},          // (c*l + v*(255-l)) / 256, max alpha
      {128, {10, 20, 30, 250}, {6, 12, 117, 250}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.log.uniform = 200;
    FontState st = BaseState();
    st.colour = 0x0000FF;
    st.alpha = c.alpha;
    f.renderer.SetFontState(st);
    f.W = f.H = 12;
    // Uses its own buffer because Layout always starts from zeroed pixels, which would hide
    // blending over existing ones.
    std::vector<std::uint8_t> px(12 * 12 * 4);
    for (int i = 0; i < 144; ++i) std::memcpy(&px[i * 4], c.before, 4);
    f.renderer.LayoutText(px.data(), 12, 12, 0, 0, "a");
    for (int k = 0; k < 4; ++k) {
      // The cell of a is 6 wide, so column 3 lies inside it and column 8 outside.
      EXPECT_EQ(px[(5 * 12 + 3) * 4 + k], c.after[k]) << "alpha " << c.alpha << " byte " << k;
      EXPECT_EQ(px[(5 * 12 + 8) * 4 + k], c.before[k]) << "outside the cell, byte " << k;
    }
  }
}

TEST(TextBlend, SurfaceWithItsOwnPitchAndClipping) {
  Fixture f;
  f.log.uniform = 255;
  // A row holds 40 bytes of pixels and 24 of padding. The padding starts as 0xEE, so a renderer
  // that took the row length to be width times 4 would leave traces there.
  const int W = 10, H = 10, pitch = 64;
  std::vector<std::uint8_t> px(pitch * H, 0xEE);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) px[y * pitch + x * 4 + 3] = 0;
  f.renderer.LayoutText(plat::PixelSurface{px.data(), W, H, pitch}, -4, -6, "中");
  for (int y = 0; y < H; ++y)
    for (int b = W * 4; b < pitch; ++b) ASSERT_EQ(px[y * pitch + b], 0xEE) << "padding written";
  EXPECT_EQ(px[0 * pitch + 0 * 4 + 3], 255);   // the visible part of the cell: 8 x 6
  EXPECT_EQ(px[5 * pitch + 7 * 4 + 3], 255);
  EXPECT_EQ(px[6 * pitch + 0 * 4 + 3], 0);
  EXPECT_EQ(px[0 * pitch + 8 * 4 + 3], 0);
}

// The bounds are the two cells side by side: 16 for the wide character plus 8 for g, starting at
// 8, and 16 rows from 10. The minimum ink count keeps a face that draws nothing from passing.
TEST(TextBlend, RealFaceStaysInItsCell) {
  CLmTextRenderer r;
  r.CreateCanvas();
  r.SetFontState(BaseState(16));
  const int W = 64, H = 40;
  std::vector<std::uint8_t> px(W * H * 4, 0);
  r.LayoutText(px.data(), W, H, 8, 10, "中g");
  int covered = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (px[(y * W + x) * 4 + 3]) {
        ASSERT_TRUE(x >= 8 && x < 8 + 16 + 8 && y >= 10 && y < 26) << x << "," << y;
        ++covered;
      }
  EXPECT_GT(covered, 20);
}

TEST(TextFont, FontIsOpenedOnlyWhenTheStyleChanges) {
  Fixture f;
  f.Layout("ab<c=255>cd<size=12>e");
  // Neither the colour change nor a size tag repeating the current 12 counts as a new style.
  EXPECT_EQ(f.log.opens, 1);
  f.Layout("a<size=14>b");
  // This renderer is built with its second argument false and doesn't reuse the size 12 font of
  // the first layout, hence 1 + 2 = 3.
  EXPECT_EQ(f.log.opens, 3);  // then one for "a" at 12 and one for "b" at 14
}

TEST(TextFont, KeptFontsAndGlyphsAreAskedForOnce) {
  DrawLog log;
  FakeFonts fonts(log);
  CLmTextRenderer r(fonts);
  r.CreateCanvas();
  r.SetFontState(BaseState());
  std::vector<std::uint8_t> px(100 * 20 * 4, 0);
  for (int k = 0; k < 3; ++k) {
    // Saved and restored around each pass, because the tags would otherwise leave size 14 and bold
    // behind and the next pass would start in another style.
    FontState saved;
    r.GetFontState(&saved);
    r.LayoutText(px.data(), 100, 20, 0, 0, "ab<size=14>ab<bold>a");
    r.SetFontState(saved);
  }
  EXPECT_EQ(log.opens, 3);  // 12, 14, and 14 bold
  // The first pass draws a and b at 12, a and b at 14, and a in bold; passes two and three must
  // add nothing.
  ASSERT_EQ(log.draws.size(), 5u);
  EXPECT_EQ(log.draws[4].fontSpec.weight, 700);
  EXPECT_EQ(log.draws[4].rows, 14);
}

// The kept coverage draws byte for byte what the font draws into its cell, glyph by glyph,
// whatever the style, the colour and alpha, the pixels under it and the clipping.
TEST(TextBlend, KeptGlyphsDrawWhatTheirFontDraws) {
  struct Case {
    const char* text;
    int size, weight, italic, underline, alpha, x, y;
    std::uint32_t colour;
    std::uint8_t under;  // every byte of the target before
  } cases[] = {
      {"玩家出了一对七，下家要不起，请继续出牌！", 12, 400, 0, 0, 255, 2, 4, 0x000000, 0xFF},
      {"Wg中 文j,", 16, 700, 0, 1, 255, -5, -3, 0x3080FF, 0x00},
      {"斜体 italic 字", 13, 400, 1, 0, 128, 7, 9, 0xFF00FF, 0x80},
      {"大字a", 40, 400, 0, 1, 200, 70, -10, 0x00FF00, 0x40},
      {"<c=255>红<size=20>大<bold>粗</bold>小</size>x", 12, 400, 0, 0, 255, 0, 0, 0x123456, 0xFF},
  };
  constexpr int W = 96, H = 40;
  auto draw = [&](CLmTextRenderer& r, const Case& c) {
    FontState st = BaseState(c.size);
    st.weight = c.weight;
    st.italic = c.italic;
    st.underline = c.underline;
    st.alpha = c.alpha;
    st.colour = c.colour;
    r.SetFontState(st);
    std::vector<std::uint8_t> px(W * H * 4, c.under);
    r.LayoutText(px.data(), W, H, c.x, c.y, c.text);
    return px;
  };
  CLmTextRenderer direct(plat::SystemFonts(), false), kept;
  direct.CreateCanvas();
  kept.CreateCanvas();
  // Both renderers live through all cases, so glyphs kept for one style are still present when the
  // next is drawn and must not be mistaken for it.
  for (const Case& c : cases) {
    const auto want = draw(direct, c);
    // The first run fills the kept glyphs and the second draws from them; both must match the
    // direct result.
    const auto first = draw(kept, c), again = draw(kept, c);
    int inked = 0;
    for (std::size_t i = 0; i < want.size(); ++i) inked += want[i] != c.under;
    // Two untouched targets would compare equal, so a minimum of changed bytes is required first.
    EXPECT_GT(inked, 50) << c.text;
    EXPECT_TRUE(first == want) << c.text;
    EXPECT_TRUE(again == want) << c.text;
  }
}

// ---------------------------------------------------------------------------------------------
// Fitting

TEST(TextFit, FourChineseCharactersTakeTwoLinesInAWideBox) {
  Fixture f;
  FontState st = BaseState();
  std::string text = "游戏程序";
  TextPosition at = f.renderer.FitText(100, 100, text, st, 0, 0, 0);
  EXPECT_EQ(text, "游戏程序");
  EXPECT_EQ(st.size, 32);
  EXPECT_EQ(st.pitch, 2);
  EXPECT_EQ(st.rowspace, 12);
  EXPECT_EQ(st.leftMargin, 16);
  EXPECT_EQ(at.x, 16);
  EXPECT_EQ(at.y, 12);
  // Drawn with the fitted state, the caption breaks after two characters, centred in the box.
  f.renderer.SetFontState(st);
  std::vector<Glyph> gs = f.Layout(text, at.x, at.y);
  ASSERT_EQ(gs.size(), 4u);
  EXPECT_EQ(gs[1].x, 16 + 32 + 4);
  EXPECT_EQ(gs[2].x, 16);
  EXPECT_EQ(gs[2].y, 12 + 32 + 12);
  EXPECT_EQ(gs[3].y + 32 + 12, 100);
}

TEST(TextFit, OneLineCaptions) {
  struct Case {
    // A forced value of 0 lets FitText choose the size; otherwise the size is taken as given and
    // the text is shortened to fit, ending in two dots.
    int w, h, mx, my, forced;
    std::string text;
    std::string fitted;
    // The position centres the spaced text. For abcd at size 20 and pitch 12 the width is 4 * 10 +
    // 3 * 12 = 76, so x is (100 - 76) / 2 = 12 and y is (30 - 20) / 2 = 5.
    int size, pitch, x, y;
  } cases[] = {
      {100, 30, 0, 0, 0, "abcd", "abcd", 20, 12, 12, 5},
      {100, 30, 10, 4, 0, "ab", "ab", 22, 26, 26, 4},
      {120, 24, 0, 0, 0, "游戏程序初始化失败", "游戏程序初始化失败", 12, 0, 6, 6},
      {60, 60, 0, 0, 0, "abcdefghij", "abcdef..", 12, 0, 6, 24},
      {60, 30, 0, 0, 20, "abcdefghij", "ab..", 20, 3, 5, 5},
      {60, 30, 0, 0, 20, "游戏程序初始化", "游..", 20, 5, 5, 5},
  };
  for (const Case& c : cases) {
    Fixture f;
    FontState st = BaseState();
    std::string text = c.text;
    TextPosition at = f.renderer.FitText(c.w, c.h, text, st, c.mx, c.my, c.forced);
    EXPECT_EQ(text, c.fitted) << c.text;
    EXPECT_EQ(st.size, c.size) << c.text;
    EXPECT_EQ(st.pitch, c.pitch) << c.text;
    EXPECT_EQ(st.rowspace, 0) << c.text;
    EXPECT_EQ(at.x, c.x) << c.text;
    EXPECT_EQ(at.y, c.y) << c.text;
    EXPECT_EQ(st.leftMargin, at.x) << c.text;
  }
}

TEST(TextFit, ShorteningNeverSplitsACharacter) {
  for (std::string text : {"游戏程序初始化失败", "a游戏b程序c", "游a戏b程c序d", "\x81\x40\x81\x40\x81\x40x"}) {
    for (int forced = 12; forced <= 40; forced += 4) {
      Fixture f;
      FontState st = BaseState();
      std::string t = text;
      f.renderer.FitText(40, 40, t, st, 0, 0, forced);
      // Checked first because the comparison below relies on the kept part lying within the source
      // text.
      ASSERT_LE(t.size(), text.size());
      // The result is whole characters of the original, then "..", or one whole character.
      std::size_t keep = t.size() >= 2 && t.compare(t.size() - 2, 2, "..") == 0 ? t.size() - 2 : t.size();
      ASSERT_EQ(t.compare(0, keep, text, 0, keep), 0) << text;
      // Walks from the start, since a trail byte such as 0x40 looks like an ordinary character on
      // its own. A cut through a pair makes the walk overshoot: with 3 bytes kept of two wide
      // characters it ends at 4.
      std::size_t i = 0;
      while (i < keep) i += plat::IsGbkLead(static_cast<unsigned char>(t[i])) ? 2 : 1;
      EXPECT_EQ(i, keep) << text << " at size " << forced << " -> " << t;
    }
  }
}

// The renderer remembers the position of its last fit, initially 0, 0, and returns it for an empty
// text.
TEST(TextFit, EmptyTextReturnsTheLastPosition) {
  Fixture f;
  FontState st = BaseState();
  std::string empty;
  TextPosition first = f.renderer.FitText(100, 30, empty, st, 0, 0, 0);
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 0);
  std::string text = "abcd";
  TextPosition fitted = f.renderer.FitText(100, 30, text, st, 0, 0, 0);
  TextPosition again = f.renderer.FitText(100, 30, empty, st, 0, 0, 0);
  EXPECT_EQ(again.x, fitted.x);
  EXPECT_EQ(again.y, fitted.y);
  std::string tiny = "ab";
  f.renderer.FitText(10, 10, tiny, st, 0, 0, 40);  // forced far too large: nothing is left
  EXPECT_TRUE(tiny.empty());
}

// Counted on both sides, each nonzero margin exceeds the box, for example 2 * 30 against a width
// of 40, so the room left is negative. The checks give bounds and no exact values; positions may
// be negative, but no farther out than the box is large.
TEST(TextFit, MarginsWiderThanTheBoxGiveNoRoomInsteadOfHugeSizes) {
  struct Case {
    int w, h, mx, my, forced;
    std::string text;
  } cases[] = {
      {40, 30, 30, 0, 0, "abcdef"},
      {40, 30, 0, 20, 0, "游戏程序"},
      {40, 30, 25, 25, 0, "游戏程序"},
      {40, 30, 30, 0, 12, "ab"},
  };
  for (const Case& c : cases) {
    Fixture f;
    FontState st = BaseState();
    std::string text = c.text;
    TextPosition at = f.renderer.FitText(c.w, c.h, text, st, c.mx, c.my, c.forced);
    EXPECT_GE(st.size, 0) << c.text;
    EXPECT_LE(st.size, std::max(c.h, c.forced)) << c.text;
    EXPECT_GE(st.pitch, 0) << c.text;
    EXPECT_LE(st.pitch, c.w) << c.text;
    EXPECT_LE(std::abs(at.x), c.w) << c.text;
    EXPECT_LE(std::abs(at.y), c.h) << c.text;
  }
}

}  // namespace
