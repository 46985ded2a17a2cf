// The rich edit: markup, links and faces; layout and trimming; caret, selection and clipboard;
// scrolling and redraws; the input box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmScrollBar.h"
#include "engine/objects/LmWidget.h"
#include "engine/objects/InputState.h"
#include "engine/objects/tests/ImageTestSupport.h"

namespace {

// Drives the rich edit from markup to nodes, lines, caret, selection and scrolling, and checks
// each stage on the node list. Appended text is parsed into a linked list with one node per
// character or embedded object, laid out in content coordinates; mouse points arrive in view
// coordinates, offset by the text rect. The host replaces the clipboard and the desktop, so copied
// text and opened addresses can be read back. TestBox exposes internal walks and records opened
// links, FakeBar records scroll ranges, and the last tests cover the input box built on the same
// control.
class TestBox : public CLmRichEdit {
 public:
  // Records the request and then runs the real method, so a test can tell what a click asked for
  // from what reached the host.
  void OpenUrl(const char* text) override {
    opened.push_back(text);
    CLmRichEdit::OpenUrl(text);
  }
  using CLmRichEdit::HitCaretEndFrom;
  using CLmRichEdit::HitCaretFrom;
  using CLmRichEdit::HitNodeFrom;
  using CLmRichEdit::NodeText;
  // The memory reserved for nodes. It stays constant only if dropped nodes are used again.
  std::uint32_t PoolBytes() const { return pool_.TotalBytes(); }
  std::vector<std::string> opened;
};

// A scroll bar that draws nothing and remembers the last range it was given; -1 means that none
// came. Its thickness of 16 is what narrows a 200 px view to 184 while the bar is shown.
class FakeBar : public CLmRichScrollBar {
 public:
  explicit FakeBar(CLmObject* object) : object_(object) {}
  CLmObject* Object() override { return object_; }
  int Thickness() override { return 16; }
  void SetRange(double position, double page, double total, double) override {
    lastPosition = position, lastPage = page, lastTotal = total;
  }
  double lastPosition = -1, lastPage = -1, lastTotal = -1;

 private:
  CLmObject* object_;
};

// The factory called when a box wants a bar. The bar's object is made through the box, and if none
// can be made the box gets no bar.
CLmRichScrollBar* MakeFakeBar(CLmRichEdit* box, bool) {
  CLmObject* object = box->NewObject();
  return object ? new FakeBar(object) : nullptr;
}

class RichEditTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLmRichHost(&host); }
  // Host and factory are global hooks, and the host is a member of the fixture. Both are cleared
  // here, before the members are destroyed, so neither reaches into the next test.
  void TearDown() override {
    SetLmRichHost(nullptr);
    SetLmRichScrollBarFactory(nullptr);
  }

  template <class T = TestBox>
  T* NewBox(int w = 200, int h = 100, std::uint32_t flags = 0x20000) {
    T* box = new T;
    box->MoveTo(400, 300);
    box->Show();
    // Registered before Create, since Create may have to make further objects such as a scroll
    // bar, and an unregistered object gets none from NewObject.
    f.registry->AddObject(box, nullptr);
    EXPECT_EQ(box->Create(w, h, flags, 0), 1);
    return box;
  }

  // The characters of the nodes, "{obj}" for objects.
  static std::string Text(CLmRichEdit* box) {
    std::string s;
    for (RichTextNode* n = box->GetFirstNode(); n; n = n->next) {
      if (n->flags & kNodeObject) {
        s += "{obj}";
        continue;
      }
      // The first byte of a character is in the low half of the code and the second above it, so
      // writing low then high restores the order of the source text.
      s += static_cast<char>(n->code & 0xFF);
      if (n->flags & kNodeTwoBytes) s += static_cast<char>(n->code >> 8);
    }
    return s;
  }
  // Walks from the first node and gives null when the text has fewer nodes than asked for.
  static RichTextNode* Node(CLmRichEdit* box, int index) {
    RichTextNode* n = box->GetFirstNode();
    for (int i = 0; n && i < index; ++i) n = n->next;
    return n;
  }
  // A view point at content point (x, y) of an unscrolled box.
  static void Click(CLmRichEdit* box, int x, int y) {
    const LmRect r = box->GetTextRect();
    box->OnButtonDown(r.left + x, r.top + y);
    box->OnButtonUp(r.left + x, r.top + y);
  }

  void AddImage(const char* name, int w, int h, int frames = 1) {
    // The painter keeps the address of the descriptor, so each image has its own allocation and
    // does not move when the vector grows.
    images.emplace_back(std::make_unique<OwnedImage>());
    OwnedImage::Make32(*images.back(), w, h, frames, [](int, int, int) { return 0xFF00FF00u; });
    f.painter->images[name] = &images.back()->desc;
  }

  ImageFixture f;
  CLmMemoryRichHost host;
  std::vector<std::unique_ptr<OwnedImage>> images;
};

// ---- markup ----

TEST_F(RichEditTest, MarkupEscapesTagsAndCharacters) {
  // A doubled '#' gives one, and '#' before '<' makes the bracket plain text. Unknown or unclosed
  // tags and unknown '#' codes stay as typed, while a tag containing notify disappears. '\r' is
  // dropped and '\n' kept. A url_text tag with a single value stays text, whereas a plain url tag
  // shows its address.
  struct Case {
    const char* markup;
    const char* shown;
  } cases[] = {
      {"a##b", "a#b"},
      {"#<b>", "<b>"},
      {"#12", "#12"},
      {"#qX", "#qX"},
      {"#rX", "X"},
      {"<abc", "<abc"},
      {"<zzz>t", "<zzz>t"},
      {"<notify>", ""},
      {"<x notify y>z", "z"},
      {"a\r\nb", "a\nb"},
      {"a\rb", "ab"},
      {"你a", "你a"},
      {"a\xB0", "a"},  // a lead byte without its trail byte is dropped
      {"<>x", "x"},
      {"<url_text=only>", "<url_text=only>"},
      {"<url=abc>", "abc"},
      {"#", "#"},
      {"#!ab", "#!ab"},
  };
  for (const Case& c : cases) {
    // A new box per row, so that nothing left by one markup can colour the next.
    TestBox* box = NewBox();
    box->AppendText(c.markup);
    EXPECT_EQ(Text(box), c.shown) << c.markup;
  }
}

TEST_F(RichEditTest, StyleAttributesApplyAndEndWithTheAppendedText) {
  TestBox* box = NewBox();
  box->SetFontSize(14);
  // The value of c is a decimal number, 255 being red in 0x00BBGGRR order. The value of color is
  // hexadecimal in red, green, blue order, so 00FF80 is stored as 0x80FF00.
  box->AppendText("<c=255>x<>y#Rz<e=b,e=u>w<color=00FF80>v<face=ital>u");
  ASSERT_EQ(Text(box), "xyzwvu");
  EXPECT_EQ(Node(box, 0)->colour, 0x0000FFu);
  EXPECT_EQ(Node(box, 1)->colour, 0x010101u);  // "<>" restores the style of the start
  EXPECT_EQ(Node(box, 2)->colour, 0x0000FFu);
  EXPECT_EQ(Node(box, 3)->flags & (kNodeBold | kNodeUnderline), kNodeBold | kNodeUnderline);
  EXPECT_EQ(Node(box, 4)->colour, 0x80FF00u);
  // The effect is searched for in the whole tag body, and "face=ital" contains "e=i", so the tag
  // sets the italic flag as well as the face.
  EXPECT_TRUE(Node(box, 5)->flags & kNodeItalic);  // the body holds "e=i"
  EXPECT_STREQ(Node(box, 5)->face, "ital");
  // A one-byte character is half as wide as its size and a two-byte one as wide as its size: 7 x
  // 14 here.
  EXPECT_EQ(Node(box, 0)->width, 7);
  EXPECT_EQ(Node(box, 0)->height, 14);
  // Styles set by markup end with the append that held them, so this character has the default
  // colour, no effects and no face.
  box->AppendText("n");
  EXPECT_EQ(box->GetLastNode()->colour, 0x010101u);
  EXPECT_EQ(box->GetLastNode()->flags, kNodeOneByte);
  EXPECT_EQ(box->CurrentStyle().face[0], 0);
}

TEST_F(RichEditTest, SizeIsHeldBetweenOneAndTheMaximum) {
  TestBox* box = NewBox();
  // 5000 is held at 1000 and -3 at 1. The two-byte character at size 20 is 20 wide and 20 high.
  box->AppendText("<size=5000>a<size=-3>b<size=20>你");
  EXPECT_EQ(Node(box, 0)->height, 1000);
  EXPECT_EQ(Node(box, 1)->height, 1);
  EXPECT_EQ(Node(box, 2)->height, 20);
  EXPECT_EQ(Node(box, 2)->width, 20);
}

TEST_F(RichEditTest, FacesKeepTheirEntriesAndFitTheField) {
  TestBox* box = NewBox();
  box->AppendText("<face=黑体>a<face=one>b<face=two>c");
  // Compared as a pointer: the node refers to the box's own table entry, not to a copy of the
  // name.
  EXPECT_EQ(Node(box, 0)->face, box->GetFace(1));
  EXPECT_STREQ(Node(box, 1)->face, "one");  // the later face does not replace it
  EXPECT_STREQ(Node(box, 2)->face, "two");
  EXPECT_EQ(box->GetFixedFaceCount(), 3);
  // A name of 40 letters is cut to 31, which leaves room for the terminating zero in a field of
  // 32.
  box->AppendText(("<face=" + std::string(40, 'f') + ">d").c_str());
  EXPECT_EQ(std::strlen(box->GetLastNode()->face), 31u);
  box->Clear();
  EXPECT_EQ(box->GetFixedFaceCount(), 3);  // 幼圆 stays a fixed face
}

TEST_F(RichEditTest, LinksColourTheirTextAndPostTheClick) {
  TestBox* box = NewBox();
  // Links are off by default. The tag then shows its address in the normal colour and makes no
  // link object.
  box->AppendText("<url=http://a.b>");
  EXPECT_EQ(Text(box), "http://a.b");
  EXPECT_EQ(Node(box, 0)->colour, 0x010101u);
  EXPECT_TRUE(box->LinkMap().empty());

  box->Clear();
  box->EnableLinks(true);
  // The part before the comma is what a click opens, the part after it what is shown. The four
  // shown characters are nodes 1 to 4; the last of them carries the end mark, and "y" after it has
  // no link flag.
  box->AppendText("x<url_text=/tmp/shots,临时目录>y");
  ASSERT_EQ(Text(box), "x临时目录y");
  RichTextNode* first = Node(box, 1);
  EXPECT_EQ(first->colour, 0xFF0000u);
  EXPECT_EQ(first->flags & 0x2420u, 0x2420u);
  EXPECT_TRUE(Node(box, 4)->flags & kNodeLinkEnd);
  EXPECT_EQ(Node(box, 5)->flags & kNodeLinkText, 0u);
  ASSERT_EQ(box->LinkMap().size(), 1u);
  CLmLink* link = box->FindLink(first);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetText(), "/tmp/shots");

  Click(box, first->x + 2, first->y + 2);
  // The click is posted, not handled at once, so the link opens only when the engine runs.
  f.Run();
  ASSERT_EQ(box->opened.size(), 1u);
  EXPECT_EQ(box->opened[0], "/tmp/shots");
  EXPECT_TRUE(host.opened.empty());  // not a web address: never handed to the desktop

  // A click still on its way when the text goes is dropped, not read.
  Click(box, first->x + 2, first->y + 2);
  const std::uint32_t linkId = link->GetId();
  // Clearing between the click and the run deletes the link while its message is still waiting.
  // The id was read beforehand, because the link cannot be asked for it any more.
  box->Clear();
  f.Run();
  EXPECT_EQ(box->opened.size(), 1u);
  EXPECT_EQ(f.registry->GetObject(linkId), nullptr);
  EXPECT_TRUE(box->LinkMap().empty());
}

TEST_F(RichEditTest, OnlyCleanWebAddressesAreOpened) {
  TestBox* box = NewBox();
  box->OpenUrl("https://example.org/a?b");
  box->OpenUrl("http://x\n--flag");
  box->OpenUrl("file:///etc/passwd");
  box->OpenUrl("rm -rf /");
  // Only the first address reaches the host. A line feed inside the address, a scheme other than
  // the web's and text without a scheme are all turned down.
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], "https://example.org/a?b");
}

TEST_F(RichEditTest, PicturesAreEmbeddedAndMissingOnesSwallowed) {
  AddImage("pic", 10, 10, 3);
  TestBox* box = NewBox();
  // The values after the name are the frame, the width and the height. Without them the picture
  // keeps its own 10 x 10. A tag naming an unknown picture leaves no node and no text, so "b" and
  // "c" end up side by side.
  box->AppendText("a<z=pic,2,32,32>b<z=nothing>c<m=pic>");
  ASSERT_EQ(Text(box), "a{obj}bc{obj}");
  RichTextNode* pic = Node(box, 1);
  EXPECT_EQ(pic->flags, kNodeObject);
  EXPECT_EQ(pic->width, 32);
  EXPECT_EQ(pic->height, 32);
  // An object node keeps the id of its object in the code field. The object is a widget, and the
  // picture is the widget's body.
  auto* widget = dynamic_cast<CLmWidget*>(f.registry->GetObject(pic->code));
  ASSERT_NE(widget, nullptr);
  auto* picture = dynamic_cast<CLmPicture*>(widget->GetBody());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetFrame(), 2);
  EXPECT_EQ(box->GetObjectLabel(pic->code), "[图片]");
  EXPECT_EQ(Node(box, 4)->width, 10);

  // Buttons need links; without them the tag stays text.
  box->Clear();
  EXPECT_EQ(f.registry->GetObject(pic->code), nullptr);
  box->AppendText("<url_btn=go,pic>");
  EXPECT_EQ(Text(box), "<url_btn=go,pic>");
  box->Clear();
  box->EnableLinks(true);
  box->AppendText("<url_btn=go,pic>");
  ASSERT_EQ(Text(box), "{obj}");
  EXPECT_EQ(Node(box, 0)->flags, kNodeObject | kNodeButton);
  // A button is labelled with its caption, unlike a picture, which has one fixed label.
  EXPECT_EQ(box->GetObjectLabel(Node(box, 0)->code), "go");
}

// ---- layout ----

TEST_F(RichEditTest, AppendsContinueTheLineAndATallerCharacterRealignsIt) {
  TestBox* box = NewBox();
  box->SetFontSize(14);
  box->AppendText("a");
  box->AppendText("b");
  // The second append goes on where the first ended, 7 px in, on the same line.
  EXPECT_EQ(Node(box, 1)->x, 7);
  EXPECT_EQ(Node(box, 1)->lineTop, Node(box, 0)->lineTop);
  box->AppendText("<size=20>c");
  // Characters of a line share their lower edge: when the 20 px one arrives, the two 14 px ones
  // move down by 6.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Node(box, i)->y + Node(box, i)->height, 20) << i;
  EXPECT_EQ(Node(box, 2)->x, 14);
  // A line is counted once it is closed, and this one is still open.
  EXPECT_EQ(box->GetLineCount(), 0);
}

TEST_F(RichEditTest, LinesBreakBeforeWhatDoesNotFitAndAtNewlines) {
  TestBox* box = NewBox(50, 100);
  box->SetFontSize(14);
  box->AppendText("你好a\nb");  // 14 + 14 + 7 + 7: the newline (7) ends at 42 and fits
  EXPECT_EQ(Node(box, 2)->x, 28);
  EXPECT_EQ(Node(box, 3)->lineTop, 0);  // the newline closes the line
  // A fifth of 14 is 2.8, cut to 2, so the next line begins at 14 + 2.
  EXPECT_EQ(Node(box, 4)->lineTop, 16);  // 14 px at 0.2 spacing advances 16
  EXPECT_EQ(box->GetLineCount(), 1);
  box->Clear();
  // Three characters take 42 of the 50 px. The fourth would end at 56 and goes to the next line.
  box->AppendText("你好吗你");
  EXPECT_EQ(Node(box, 3)->x, 0);
  EXPECT_EQ(Node(box, 3)->lineTop, 16);
  box->Clear();
  // A fixed spacing replaces the fraction: 14 + 4 = 18 per line.
  box->SetRowSpacing(4);
  box->AppendText("a\nb\nc");
  EXPECT_EQ(Node(box, 2)->lineTop, 18);
  EXPECT_EQ(Node(box, 4)->lineTop, 36);
}

TEST_F(RichEditTest, AWideNodeStandsAloneOnItsLine) {
  AddImage("wide", 80, 10);
  TestBox* box = NewBox(50, 100);
  box->SetFontSize(14);
  // The picture is 80 px wide in a 50 px box and fits on no line. It is placed at x 0 on a line of
  // its own, and the text after it starts another line instead of following it.
  box->AppendText("a<z=wide>b");
  EXPECT_EQ(Node(box, 1)->x, 0);
  EXPECT_GT(Node(box, 1)->lineTop, Node(box, 0)->lineTop);
  EXPECT_EQ(Node(box, 2)->x, 0);
  EXPECT_GT(Node(box, 2)->lineTop, Node(box, 1)->lineTop);
}

TEST_F(RichEditTest, OldLinesAreDroppedAtTheMaximum) {
  TestBox* box = NewBox(200, 100);
  box->SetFontSize(14);
  box->SetMaxLines(3);
  for (int i = 0; i < 3; ++i) box->AppendText("x\n");
  EXPECT_EQ(box->GetLineCount(), 3);
  EXPECT_EQ(box->GetContentTop(), 0);
  // The fourth closed line pushes out the oldest, leaving three lines of two nodes. Kept lines are
  // not moved back to 0; the content top moves down instead, so scrolling and hit tests have to
  // count from it.
  box->AppendText("y\n");
  EXPECT_EQ(box->GetLineCount(), 3);
  EXPECT_EQ(box->GetNodeCount(), 6);
  EXPECT_EQ(box->GetContentTop(), 14);
  EXPECT_EQ(Text(box), "x\nx\ny\n");
  // The height runs from the content top to the lower edge of the last line: y plus its 14 px,
  // less the top at 14.
  EXPECT_EQ(box->GetContentHeight(), box->GetLastNode()->y + 14 - 14);
  box->SetMaxLines(0);  // held at 1
  EXPECT_EQ(box->GetLineCount(), 1);
}

// Appending at the end keeps the counts itself instead of walking the text; whatever the
// appends, edits and trims, they are what a recount finds, the back links mirror the forward
// ones, and a line is found from either end alike.
TEST_F(RichEditTest, TheCountsKeptWhileAppendingAgreeWithARecount) {
  AddImage("wide", 80, 10);
  AddImage("pic", 12, 30);
  struct Step {
    const char* text;
    int caretIndex;  // -1: append at the end; else the caret goes before this node first
  };
  const std::vector<std::vector<Step>> sequences = {
      {{"a", -1}, {"b", -1}, {"<size=20>c", -1}, {"\n", -1}, {"d\n", -1}},
      {{"一行很长的文字一行很长的文字一行很长的文字\n", -1}, {"x", -1}, {"y\nz", -1}, {"<z=pic>w\n", -1}},
      {{"a<z=wide>b", -1}, {"cc\n", -1}, {"d", -1}},
      {{"abc\ndef\n", -1}, {"X", 5}, {"Y\n", 1}, {"tail", -1}},
      {{"0\n", -1}, {"1\n", -1}, {"2\n", -1}, {"3\n", -1}, {"4\n", -1}, {"5", -1}, {"6\n", -1}},
  };
  for (std::size_t k = 0; k < sequences.size(); ++k) {
    // A narrow box with a limit of four lines makes the sequences wrap and trim as well as append.
    TestBox* box = NewBox(60, 100, 0x24006);
    box->SetFontSize(14);
    box->SetMaxLines(4);
    for (const Step& step : sequences[k]) {
      // With a caret set, text goes in before that node instead of at the end. Setting null
      // afterwards puts the caret back at the end for the next append.
      if (step.caretIndex >= 0) box->ShowCaret(Node(box, step.caretIndex));
      box->AppendText(step.text);
      if (step.caretIndex >= 0) box->ShowCaret(nullptr);
      // The values kept while appending are read before RecountLines runs, as the recount would
      // replace them.
      const int lines = box->GetLineCount(), nodes = box->GetNodeCount(), width = box->GetContentWidth();
      RichTextNode* before = nullptr;
      for (RichTextNode* n = box->GetFirstNode(); n; n = n->next) {
        ASSERT_EQ(n->prev, before) << "sequence " << k << " after " << step.text;
        before = n;
      }
      EXPECT_EQ(box->GetLastNode(), before);
      // Runs from just above the content to below its end, so points before the first line and
      // past the last one are covered. Past the end the plain walk finds nothing, and FindLineNode
      // must return null too.
      for (int y = box->GetContentTop() - 1; y < box->GetContentTop() + box->GetContentHeight() + 20; y += 3) {
        RichTextNode* expected = nullptr;
        for (RichTextNode* n = box->GetFirstNode(); n && !expected; n = n->next)
          if (!(n->flags & kNodeHidden) && n->y + n->height > y) expected = n;
        // The reference is the first visible node whose lower edge lies below y, found by a plain
        // walk. FindLineNode may start from either end but has to agree.
        EXPECT_EQ(box->FindLineNode(y), expected) << "sequence " << k << " y " << y;
      }
      box->RecountLines();
      EXPECT_EQ(box->GetLineCount(), lines) << "sequence " << k << " after " << step.text;
      EXPECT_EQ(box->GetNodeCount(), nodes) << "sequence " << k << " after " << step.text;
      EXPECT_EQ(box->GetContentWidth(), width) << "sequence " << k << " after " << step.text;
    }
    box->ShowCaret(nullptr);
    box->DeleteBackward();
    // A new width lays out the whole text again. This and the deletion before it may move nodes to
    // other lines but must leave the back links in step.
    box->Resize(90, 100);
    RichTextNode* before = nullptr;
    for (RichTextNode* n = box->GetFirstNode(); n; n = n->next) {
      ASSERT_EQ(n->prev, before) << "sequence " << k << " after the edits";
      before = n;
    }
  }
}

// A box kept at its line limit all evening reuses the nodes of the lines it drops.
TEST_F(RichEditTest, DroppedLinesGiveTheirNodesToNewOnes) {
  TestBox* box = NewBox(200, 100);
  box->SetMaxLines(3);
  box->AppendText("0123456789\n");
  // Taken after the first append, when the pool has already reserved its memory. Each later append
  // drops one line of eleven nodes and adds another, so nothing more should be reserved.
  const std::uint32_t reserved = box->PoolBytes();
  for (int i = 0; i < 5000; ++i) box->AppendText("0123456789\n");
  EXPECT_EQ(box->GetLineCount(), 3);
  EXPECT_EQ(Text(box), "0123456789\n0123456789\n0123456789\n");
  EXPECT_EQ(box->PoolBytes(), reserved);
}

TEST_F(RichEditTest, ClearOnAnEmptyBoxLeavesItEmpty) {
  TestBox* box = NewBox();
  // Clearing an empty box must neither make nor delete objects, so the count has to be the same
  // afterwards.
  const int objects = f.registry->GetObjectCount();
  box->Clear();
  box->Clear();
  EXPECT_EQ(box->GetFirstNode(), nullptr);
  EXPECT_EQ(box->GetNodeCount(), 0);
  EXPECT_TRUE(box->LinkMap().empty());
  EXPECT_EQ(f.registry->GetObjectCount(), objects);
}

// Hit tests start near the point's line instead of at the first node, and find what a walk
// from the first node finds, row gaps, taller lines, dropped lines and hidden nodes included.
TEST_F(RichEditTest, HitTestsFromTheLineFindWhatAWalkFromTheStartFinds) {
  AddImage("pic", 12, 30);
  // One box setup to sweep. The rows vary the flags, the row spacing, the line limit and the
  // height, so that gaps, trimmed lines and a picture taller than the view each occur.
  struct Layout {
    std::uint32_t flags;
    int rowSpacing;  // 0: the default fraction
    int maxLines;
    int height;
  } layouts[] = {{0x24006, 0, 1000, 100}, {0x24006, 4, 1000, 100}, {0x24006, 0, 4, 100}, {0x26006, 0, 1000, 100},
                 {0x26006, 0, 1000, 24}};  // single line, a picture taller than the area
  for (const Layout& l : layouts) {
    TestBox* box = NewBox(80, l.height, l.flags);
    box->SetFontSize(14);
    if (l.rowSpacing) box->SetRowSpacing(l.rowSpacing);
    box->SetMaxLines(l.maxLines);
    box->AppendText("ab<size=20>c<>d\nef<z=pic>g\n\nhijklmnopqrstuvw\nx");
    box->AppendText("yz\n12");
    // A hidden node stays in the list, so both ways of searching have to step over it.
    box->HideNodeAt(2);
    // The sweep goes a little beyond the content on each side, where the searches have to agree on
    // what lies outside the text.
    const int top = box->GetContentTop() - 3, bottom = box->GetContentTop() + box->GetContentHeight() + 8;
    for (int y = top; y < bottom; ++y)
      for (int x = -2; x < box->GetContentWidth() + 4; x += 3) {
        RichTextNode* first = box->GetFirstNode();
        // The From versions walk from the node they are given, so starting them at the first node
        // gives the slow reference answer. The plain versions choose a nearer start and must find
        // the same.
        ASSERT_EQ(box->HitNode(x, y), box->HitNodeFrom(first, x, y)) << l.flags << " at " << x << "," << y;
        ASSERT_EQ(box->HitCaret(x, y), box->HitCaretFrom(first, x, y)) << l.flags << " at " << x << "," << y;
        ASSERT_EQ(box->HitCaretEnd(x, y), box->HitCaretEndFrom(first, x, y)) << l.flags << " at " << x << "," << y;
        RichTextNode* line = nullptr;
        for (RichTextNode* n = first; n && !line; n = n->next)
          if (!(n->flags & kNodeHidden) && n->y + n->height > y) line = n;
        ASSERT_EQ(box->FindLineNode(y), line) << l.flags << " at " << y;
      }
  }
}

// ---- caret, selection, clipboard ----

TEST_F(RichEditTest, ClicksPlaceTheCaretByHalves) {
  TestBox* box = NewBox(200, 100, 0x24006);
  box->SetFontSize(14);
  box->AppendText("ab\ncd");
  // "b" covers x 7 to 14 and half its width is 3 in whole pixels, so 10 already counts as the
  // right half. The caret then goes before the node that follows.
  Click(box, 10, 5);  // right half of "b"
  EXPECT_EQ(box->GetCaretNode(), Node(box, 2));
  Click(box, 8, 5);  // left half of "b"
  EXPECT_EQ(box->GetCaretNode(), Node(box, 1));
  Click(box, 150, 5);  // right of the line's end: before its newline
  EXPECT_EQ(box->GetCaretNode(), Node(box, 2));
  Click(box, 12, 20);  // right half of the last character
  // No node follows the last character, and a null caret node stands for the end of the text.
  EXPECT_EQ(box->GetCaretNode(), nullptr);
}

TEST_F(RichEditTest, CopyTakesCharactersAndLabelsInOrder) {
  AddImage("pic", 10, 10);
  TestBox* box = NewBox(200, 100, 0x20004);
  box->SetFontSize(14);
  box->AppendText("a<z=pic>b c");
  // The end node is not part of the selection: nodes 0 to 2 are copied, and the space at node 3 is
  // left out. The picture is copied as its label.
  box->SelectRange(Node(box, 0), Node(box, 3));
  box->Copy();
  EXPECT_EQ(host.clipboard, "a[图片]b");

  const LmRect r = box->GetTextRect();
  box->OnDoubleClick(r.left + Node(box, 4)->x + 1, r.top + 2);
  EXPECT_EQ(box->GetSelectionStart(), Node(box, 4));
  // A null end means that the selection runs to the end of the text.
  EXPECT_EQ(box->GetSelectionEnd(), nullptr);
  box->Copy();
  EXPECT_EQ(host.clipboard, "c");

  box->SetStyle(box->GetStyle() | kRichPassword);
  // Emptied first, so that text left by the copy before cannot be taken for a result of this one.
  host.clipboard.clear();
  box->SelectAll();
  box->Copy();
  EXPECT_EQ(host.clipboard, "");  // a password never reaches the clipboard
}

TEST_F(RichEditTest, DoubleClickOnATwoByteCharacterSelectsItAlone) {
  TestBox* box = NewBox(200, 100, 0x20004);
  box->SetFontSize(14);
  box->AppendText("你好 x");
  const LmRect r = box->GetTextRect();
  // The characters are 14 px wide, so 16 lies in the second one. It is selected alone, where a run
  // of one-byte letters would be taken as a word.
  box->OnDoubleClick(r.left + 16, r.top + 2);
  EXPECT_EQ(box->GetSelectionStart(), Node(box, 1));
  EXPECT_EQ(box->GetSelectionEnd(), Node(box, 2));
}

TEST_F(RichEditTest, DeletionAndCaretMovesAtTheEnds) {
  TestBox* box = NewBox(200, 100, 0x24006);
  box->SetFontSize(14);
  box->AppendText("abc");
  // With the caret before the first node there is nothing in front of it to delete.
  box->ShowCaret(Node(box, 0));
  box->DeleteBackward();
  EXPECT_EQ(Text(box), "abc");
  box->ShowCaret(nullptr);
  box->MoveCaretRight();
  EXPECT_EQ(box->GetCaretNode(), nullptr);
  box->MoveCaretUp();  // first line: nothing
  EXPECT_EQ(box->GetCaretNode(), nullptr);
  box->DeleteBackward();
  EXPECT_EQ(Text(box), "ab");
  box->SelectRange(Node(box, 0), Node(box, 1));
  // With a selection, deleting removes the selected run and not the character before the caret.
  box->DeleteBackward();
  EXPECT_EQ(Text(box), "b");
  EXPECT_FALSE(box->HasSelection());

  box->ShowCaret(Node(box, 0));
  box->AppendText("x");  // typed text goes before the caret
  EXPECT_EQ(Text(box), "xb");
  // The caret stays on the same node, which is now one further along, so the next typed character
  // follows this one.
  EXPECT_EQ(box->GetCaretNode(), Node(box, 1));
  box->OnFocusLost();
  EXPECT_EQ(box->GetCaretNode(), nullptr);
}

// Up and down keep the caret's x on the neighbouring line; past a shorter line's end the caret
// stands before its newline.
TEST_F(RichEditTest, CaretUpAndDownKeepTheColumn) {
  TestBox* box = NewBox(200, 100, 0x24006);
  box->SetFontSize(14);
  box->AppendText("abcd\nef\nghij");  // a0 b1 c2 d3 \n4 e5 f6 \n7 g8 h9 i10 j11
  // Turns a node into its number in the text for the table below, with -1 for the null caret at
  // the end.
  auto index = [&](RichTextNode* node) {
    int i = 0;
    for (RichTextNode* n = box->GetFirstNode(); n; n = n->next, ++i)
      if (n == node) return i;
    return -1;  // the end
  };
  // From "h" at x 7 the caret goes up to "f", also at x 7. From "j" at x 21 the middle line is too
  // short, so the caret stops at its newline, node 7. Going up from the first line changes
  // nothing, and going down from the last one leads to the end.
  struct Case {
    int from;  // -1: the end
    bool up;
    int to;
  } cases[] = {{9, true, 6}, {6, true, 1}, {1, false, 6}, {6, false, 9}, {11, true, 7},
               {-1, true, 7}, {2, true, 2}, {9, false, -1}, {3, false, 7}};
  for (const Case& c : cases) {
    box->ShowCaret(c.from < 0 ? nullptr : Node(box, c.from));
    if (c.up)
      box->MoveCaretUp();
    else
      box->MoveCaretDown();
    EXPECT_EQ(index(box->GetCaretNode()), c.to) << c.from << (c.up ? " up" : " down");
  }
}

TEST_F(RichEditTest, DraggingBelowTheLastLineSelectsToTheEnd) {
  TestBox* box = NewBox(200, 100, 0x20004);
  box->SetFontSize(14);
  box->AppendText("abc\ndef");
  const LmRect r = box->GetTextRect();
  box->OnButtonDown(r.left + 8, r.top + 2);  // right half of "a"
  // The point lies 40 px below the text area, past the last line. The selection then runs to the
  // end of the text, which is a null end node.
  box->OnDragSelect(r.left + 100, r.bottom + 40);
  EXPECT_EQ(box->GetSelectionStart(), Node(box, 1));
  EXPECT_EQ(box->GetSelectionEnd(), nullptr);
  box->OnButtonUp(r.left + 100, r.bottom + 40);
  box->Copy();
  EXPECT_EQ(host.clipboard, "bc\ndef");
}

// A drag selects in text order whichever way it goes, within a line and across lines.
TEST_F(RichEditTest, DraggingEitherWaySelectsInTextOrder) {
  TestBox* box = NewBox(200, 100, 0x20004);
  box->SetFontSize(14);
  box->AppendText("abc\ndef");  // a0 b1 c2 \n3 d4 e5 f6, 7 px each; the second line at 16
  // In the second row the drag starts before "c" at x 15 and goes back to the front of "a", so the
  // two ends are swapped and "ab" is selected. In the third it starts before "e" on the second
  // line and takes in the whole first line on its way back.
  struct Case {
    int fromX, fromY, toX, toY;
    const char* copied;
  } cases[] = {{8, 2, 15, 2, "b"}, {15, 2, 1, 2, "ab"}, {9, 18, 1, 2, "abc\nd"}, {1, 2, 9, 18, "abc\nd"}};
  const LmRect r = box->GetTextRect();
  for (const Case& c : cases) {
    box->OnButtonDown(r.left + c.fromX, r.top + c.fromY);
    box->OnDragSelect(r.left + c.toX, r.top + c.toY);
    box->OnButtonUp(r.left + c.toX, r.top + c.toY);
    host.clipboard.clear();
    box->Copy();
    EXPECT_EQ(host.clipboard, c.copied) << c.fromX << "," << c.fromY << " to " << c.toX << "," << c.toY;
  }
}

// The selected run is filled in the selection colour (its canvas inverts what lies under the
// filled pixels), nothing else is; the canvas belongs to the box and leaves the screen with it.
TEST_F(RichEditTest, ASelectionFillsItsRunAndGoesWithTheBox) {
  // Counted before the box exists, so the check at the end also covers the objects the box made
  // for itself.
  const int before = f.registry->GetObjectCount();
  TestBox* box = NewBox(200, 100, 0x20004);
  box->SetFontSize(14);
  box->AppendText("abc");  // 7 px a character
  const LmRect r = box->GetTextRect();
  box->OnButtonDown(r.left + 8, r.top + 2);
  box->OnDragSelect(r.left + 15, r.top + 2);
  box->OnButtonUp(r.left + 15, r.top + 2);
  CLmCanvas* selection = box->GetSelectionCanvas();
  ASSERT_NE(selection, nullptr);
  // x 10 lies inside "b", which covers 7 to 14. The probes at 3 and 17 fall in its neighbours,
  // which must stay fully transparent.
  EXPECT_EQ(selection->GetPixel(10, 5), 0x7CA781u);  // "b"
  EXPECT_GT(selection->GetPixelAlpha(10, 5), 0);
  for (int x : {3, 17}) EXPECT_EQ(selection->GetPixelAlpha(x, 5), 0) << x;  // "a" and "c"
  EXPECT_GE(f.registry->PaintIndex(selection->GetId()), 0);
  f.Run();
  const std::uint32_t selectionId = selection->GetId();
  ObjectState shown;
  // The area is taken while the canvas still exists, since it is needed after the canvas has been
  // deleted with the box.
  selection->GetState(shown);
  f.registry->DeleteObject(box->GetId());
  EXPECT_EQ(f.registry->GetObjectCount(), before);
  EXPECT_EQ(f.registry->GetObject(selectionId), nullptr);
  const LmRect area = GetPaintRect(shown);
  bool repainted = false;
  for (const LmRect& d : f.registry->DirtyRects()) {
    LmRect meet;
    // The overlap has to equal the whole area: a single dirty rect must cover all of the old
    // selection, or part of it would stay on the screen.
    repainted = repainted || (LmIntersectRect(meet, d, area) && meet == area);
  }
  EXPECT_TRUE(repainted);
}

TEST_F(RichEditTest, HoveringALinkShowsItsPictureAndTheHandCursor) {
  AddImage("tip", 20, 10);
  TestBox* box = NewBox();
  box->SetFontSize(14);
  box->EnableLinks(true);
  // Three values: what the link stands for, the text shown, and the picture that appears on
  // hovering.
  box->AppendText("a<url_text=cmd,go,tip>");
  CLmLink* link = box->FindLink(Node(box, 1));
  ASSERT_NE(link, nullptr);
  ASSERT_NE(link->GetHoverPicture(), nullptr);
  auto* cursor = new TestObject;
  // The box addresses the cursor object by this name, so a recording object under the same name
  // receives the cursor messages instead.
  cursor->SetName("object_cursor");
  f.registry->AddObject(cursor, nullptr);
  const LmRect r = box->GetTextRect();
  box->OnMouseMove(r.left + Node(box, 1)->x + 1, r.top + Node(box, 1)->y + 1);
  EXPECT_TRUE(link->GetHoverPicture()->IsShown());
  ASSERT_FALSE(cursor->received.empty());
  EXPECT_EQ(cursor->received.back().code, kEvHandCursor);
  // This point is on "a", outside the link. Leaving the link must both hide the picture and give
  // the cursor back.
  box->OnMouseMove(r.left + 2, r.top + 2);
  EXPECT_FALSE(link->GetHoverPicture()->IsShown());
  EXPECT_EQ(cursor->received.back().code, kEvRestoreCursor);

  const std::uint32_t hover = link->GetHoverPicture()->GetId();
  box->DeleteNodeAt(1);  // the link's first node takes the link and its picture along
  EXPECT_TRUE(box->LinkMap().empty());
  EXPECT_EQ(f.registry->GetObject(hover), nullptr);
}

TEST_F(RichEditTest, ObjectsCanLeaveTheTextAliveAndHeapTextIsFreed) {
  AddImage("pic", 10, 10);
  TestBox* box = NewBox();
  box->AppendText("a<z=pic>b");
  const std::uint32_t id = Node(box, 1)->code;
  // With false the object only leaves the text and stays registered; with true, as below, it is
  // deleted as well.
  box->RemoveObject(id, false);
  EXPECT_EQ(Text(box), "ab");
  EXPECT_NE(f.registry->GetObject(id), nullptr);
  box->AppendText("<z=pic>");
  const std::uint32_t second = box->GetLastNode()->code;
  box->RemoveObject(second, true);
  EXPECT_EQ(f.registry->GetObject(second), nullptr);

  // The block must come from NewMessageBlock, because the box frees it after reading the text. The
  // test must not free it again.
  char* heap = static_cast<char*>(NewMessageBlock(16));
  std::strcpy(heap, "<c=255>z");
  EngineMessage m;
  box->OnMessage(&MakeEngineMessage(m, static_cast<int>(box->GetId()), kRichAppendHeap, reinterpret_cast<LmParam>(heap), 0));
  EXPECT_EQ(Text(box), "abz");
}

TEST_F(RichEditTest, PasteReadsMarkup) {
  TestBox* box = NewBox(200, 100, 0x20004);
  // An empty clipboard adds nothing to the text.
  box->Paste();
  EXPECT_EQ(box->GetNodeCount(), 0);
  host.SetClipboardText("<c=255>p");
  // Pasted text goes through the same markup reading as appended text, so the tag colours the
  // character and is not shown.
  box->Paste();
  ASSERT_EQ(Text(box), "p");
  EXPECT_EQ(Node(box, 0)->colour, 0x0000FFu);
}

// ---- scrolling and display ----

TEST_F(RichEditTest, RedrawsAreCoalescedUnlessAskedAtOnce) {
  TestBox* box = NewBox(200, 100, 0x2);
  const int before = box->GetRedrawCount();
  // Five appends share one waiting redraw, so the count rises by one when the engine runs. The
  // second box below redraws within each append and rises by two for two.
  for (int i = 0; i < 5; ++i) box->AppendText("x");
  EXPECT_TRUE(box->IsRedrawPending());
  EXPECT_EQ(box->GetRedrawCount(), before);
  // Limited to ten steps, so a redraw that never comes fails the check below instead of hanging
  // the test.
  for (int i = 0; i < 10 && box->IsRedrawPending(); ++i) f.Run(5);
  EXPECT_FALSE(box->IsRedrawPending());
  EXPECT_EQ(box->GetRedrawCount(), before + 1);

  TestBox* now = NewBox(200, 100, 0x20000);
  const int start = now->GetRedrawCount();
  now->AppendText("a");
  now->AppendText("b");
  EXPECT_EQ(now->GetRedrawCount(), start + 2);
}

TEST_F(RichEditTest, ADeferredRedrawOutlivesTheCallersCancelledGroup) {
  TestBox* box = NewBox(200, 100, 0x2);
  const int before = box->GetRedrawCount();
  // A caller's animation group is open while the text goes in, and is then cancelled.
  LmGroupHandle group = box->BeginGroup();
  ASSERT_TRUE(group);
  box->AppendText("x");
  box->EndGroup();
  // A redraw scheduled inside the caller's group would be cancelled along with it, and the box
  // would go on waiting for it. It therefore has to be scheduled outside any group the caller has
  // open.
  box->CancelGroup(group);
  for (int i = 0; i < 10 && box->IsRedrawPending(); ++i) f.Run(5);
  EXPECT_FALSE(box->IsRedrawPending());
  EXPECT_EQ(box->GetRedrawCount(), before + 1);
  // And the next text still draws.
  box->AppendText("y");
  for (int i = 0; i < 10 && box->IsRedrawPending(); ++i) f.Run(5);
  EXPECT_EQ(box->GetRedrawCount(), before + 2);
}

TEST_F(RichEditTest, TheWheelScrollsThreeLinesWithinTheContent) {
  TestBox* box = NewBox(200, 50, 0x20000);
  box->SetFontSize(10);
  // Without spacing a line is 10 px high, so three lines are 30.
  box->SetRowSpacing(0);
  for (int i = 0; i < 20; ++i) box->AppendText("x\n");
  EXPECT_EQ(box->GetScrollY(), 0);
  box->OnWheelDown();
  EXPECT_EQ(box->GetScrollY(), 30);
  box->ScrollToEnd();
  const int end = box->GetScrollY();
  // The lowest position shows the last 50 px of the content. A further wheel step must not go
  // beyond it.
  EXPECT_EQ(end, box->GetContentTop() + box->GetContentHeight() - 50);
  box->OnWheelDown();
  EXPECT_EQ(box->GetScrollY(), end);
  box->ScrollToTop();
  box->OnWheelUp();
  EXPECT_EQ(box->GetScrollY(), 0);
}

TEST_F(RichEditTest, KeepInViewFollowsTheEndAfterTrimming) {
  TestBox* box = NewBox(200, 50, 0x20002);
  box->SetFontSize(10);
  box->SetMaxLines(5);
  // Twelve closed lines with a limit of five drop seven. The content top moves down each time, and
  // the scroll position has to move with it, or the view would stay on lines that are gone.
  for (int i = 0; i < 12; ++i) box->AppendText("x\n");
  EXPECT_EQ(box->GetScrollY(), box->GetContentTop() + box->GetContentHeight() - 50);
  EXPECT_GE(box->GetScrollY(), box->GetContentTop());
}

TEST_F(RichEditTest, TheScrollBarShowsOnlyWhileTheContentOverflows) {
  SetLmRichScrollBarFactory(MakeFakeBar);
  TestBox* box = NewBox(200, 50, 0x20001);
  box->SetFontSize(10);
  ASSERT_NE(box->GetScrollBar(), nullptr);
  EXPECT_FALSE(box->IsScrollBarShown());
  box->AppendText("x\n");
  EXPECT_FALSE(box->IsScrollBarShown());
  EXPECT_EQ(box->GetViewWidth(), 200);
  // One line fits into the 50 px, seven do not. The bar appears and takes its 16 px from the view:
  // 200 - 16 = 184.
  for (int i = 0; i < 6; ++i) box->AppendText("x\n");
  EXPECT_TRUE(box->IsScrollBarShown());
  EXPECT_EQ(box->GetViewWidth(), 184);
  auto* bar = static_cast<FakeBar*>(box->GetScrollBar());
  EXPECT_EQ(bar->lastPage, 50);
  EXPECT_EQ(bar->lastTotal, box->GetContentHeight());
  // Without content nothing overflows, so the bar is hidden and the text gets its full width back.
  box->Clear();
  EXPECT_FALSE(box->IsScrollBarShown());
  EXPECT_EQ(box->GetViewWidth(), 200);
}

TEST_F(RichEditTest, TheEngineScrollBarTakesItsThicknessFromTheSkin) {
  AddImage("vtrack", 12, 40);
  // Property 22 names the track picture. It is 12 px wide, which becomes the bar's thickness and
  // leaves 188 of the 200 px.
  f.core.SetStringProperty(22, "vtrack");
  TestBox* box = NewBox(200, 50, 0x20001);
  box->SetFontSize(10);
  ASSERT_NE(box->GetScrollBar(), nullptr);
  auto* bar = dynamic_cast<CLmScrollBar*>(box->GetScrollBar()->Object());
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < 8; ++i) box->AppendText("x\n");
  EXPECT_TRUE(box->IsScrollBarShown());
  EXPECT_EQ(box->GetViewWidth(), 188);
  EXPECT_DOUBLE_EQ(bar->GetPage(), 50.0);
  EXPECT_DOUBLE_EQ(bar->GetTotal(), box->GetContentHeight());
  // The bar's value scrolls the box.
  double value = 20.0;
  EngineMessage m;
  box->OnMessage(&MakeEngineMessage(m, static_cast<int>(box->GetId()), kEvValueChanged, reinterpret_cast<LmParam>(&value), 0));
  EXPECT_EQ(box->GetScrollY(), box->GetContentTop() + 20);
}

TEST_F(RichEditTest, PasswordDisplayDrawsStars) {
  TestBox* box = NewBox(200, 50, 0x30000);
  box->AppendText("a你");
  EXPECT_EQ(box->NodeText(Node(box, 0)), "*");
  // A two-byte character gives two stars, one for each byte.
  EXPECT_EQ(box->NodeText(Node(box, 1)), "**");
}

TEST_F(RichEditTest, ACachedRedrawOfAWideSingleLineStaysInsideTheCanvas) {
  TestBox* box = NewBox(50, 20, 0x2002);
  box->SetFontSize(14);
  // The 26 characters of 7 px make a line of 182 px in a view of 50. Both redraws below therefore
  // begin partway into the line, with text left over on the right.
  box->AppendText("abcdefghijklmnopqrstuvwxyz");
  f.Run(10);
  box->ScrollTo(3);
  box->Redraw(true);
  box->ScrollTo(40);
  box->Redraw(true);
  EXPECT_EQ(box->GetScrollX(), 40);
}

// ---- input box ----

class InputBoxTest : public RichEditTest {
 protected:
  CLmInputBox* NewInput(std::uint32_t flags = 0x2000 | kRichHistory) {
    auto* box = new CLmInputBox;
    box->MoveTo(400, 300);
    box->Show();
    f.registry->AddObject(box, nullptr);
    EXPECT_EQ(box->Create(200, 20, flags), 1);
    return box;
  }
  static std::string TextOf(CLmInputBox* box) {
    // GetText returns an array that the caller owns, so it is copied into a string and released
    // with delete[].
    char* t = box->GetText();
    std::string s = t;
    delete[] t;
    return s;
  }
};

TEST_F(InputBoxTest, TheLengthLimitCountsBytesAndCutsWhatWasInserted) {
  CLmInputBox* box = NewInput();
  box->SetMaxLength(4);
  box->AppendText("ab");
  // The two-byte character fills the limit exactly: 2 + 2 = 4. The "c" after it finds no room and
  // is dropped.
  box->AppendText("你");
  EXPECT_EQ(box->GetTextLength(), 4);
  box->AppendText("c");
  EXPECT_EQ(TextOf(box), "ab你");

  CLmInputBox* other = NewInput();
  other->SetMaxLength(4);
  host.SetClipboardText("abcdef");
  other->OnPaste();
  EXPECT_EQ(TextOf(other), "abcd");

  // Inserting in the middle keeps the text after the caret.
  CLmInputBox* middle = NewInput();
  middle->AppendText("wxyz");
  middle->SetMaxLength(5);
  // The text already holds 4 of 5 bytes, so only the "1" of "123" stays. What was just inserted is
  // cut, not the old text behind the caret.
  middle->ShowCaret(Node(middle, 1));
  middle->AppendText("123");
  EXPECT_EQ(TextOf(middle), "w1xyz");

  // Pasting over a selection: the selection goes, then the limit cuts what was pasted.
  struct Case {
    const char* pasted;
    const char* result;
  } cases[] = {{"XYZ", "aXYc"}, {"WXYZ", "aWXc"}, {"Q", "aQc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    CLmInputBox* replaced = NewInput();
    replaced->AppendText("abc");
    replaced->SetMaxLength(4);
    replaced->SelectRange(Node(replaced, 1), Node(replaced, 2));
    host.SetClipboardText(c.pasted);
    replaced->OnPaste();
    EXPECT_EQ(TextOf(replaced), c.result);
    EXPECT_FALSE(replaced->HasSelection());
  }
  // A full box still takes a paste that replaces part of it.
  CLmInputBox* full = NewInput();
  full->AppendText("abcd");
  full->SetMaxLength(4);
  // The box is full, so the selection has to go before the limit is applied; otherwise the pasted
  // "Z" would find no room.
  full->SelectRange(Node(full, 0), Node(full, 2));
  host.SetClipboardText("Z");
  full->OnPaste();
  EXPECT_EQ(TextOf(full), "Zcd");
}

TEST_F(InputBoxTest, EnterSendsTheLineAndTheHistoryBrowses) {
  AddImage("pic", 10, 10);
  TestObject* target = f.owner;
  std::vector<std::string> sent;
  // The sent line arrives in param1 as an array that the receiver has to release, and the box
  // itself in param2. Other codes are left alone, since their params need not be text.
  target->onMessage = [&](const EngineMessage& m) {
    if (m.code != 4242) return;
    char* text = reinterpret_cast<char*>(m.param1);
    sent.push_back(text);
    delete[] text;
  };
  CLmInputBox* box = NewInput();
  box->OnKey(13, 0);  // no target: a newline
  EXPECT_EQ(box->GetNodeCount(), 1);
  box->Clear();
  // The last argument makes the box hide itself after sending, which is checked below.
  box->SetSendTarget(target->GetId(), 4242, true);
  box->AppendText("one");
  box->OnKey(13, 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "one");
  EXPECT_EQ(target->received.back().param2, reinterpret_cast<LmParam>(box));
  EXPECT_FALSE(box->IsShown());
  box->Clear();
  box->AppendText("two");
  box->OnKey(13, 0);
  // Key 38 steps through the sent lines, and 40 steps back. A recalled line comes back selected,
  // so typing replaces it.
  box->OnKey(38, 0);
  EXPECT_EQ(TextOf(box), "one");
  EXPECT_TRUE(box->HasSelection());
  box->OnKey(38, 0);
  EXPECT_EQ(TextOf(box), "two");
  box->OnKey(40, 0);
  EXPECT_EQ(TextOf(box), "one");
}

TEST_F(InputBoxTest, TextExportPasswordAndHint) {
  AddImage("pic", 10, 10);
  CLmInputBox* box = NewInput(0x2000 | kRichHistory);
  box->AppendText("<z=pic>a");  // an input box keeps object tags as text
  EXPECT_EQ(TextOf(box), "<z=pic>a");
  box->Clear();
  auto* picture = box->NewPicture(f.painter->GetImageRef(&*std::make_unique<ImageRef>(), "pic", 0)[0]);
  box->InsertObject(picture);
  EXPECT_EQ(TextOf(box), "[控件]");
  // Six bytes: the two brackets and two characters of two bytes each.
  EXPECT_EQ(box->GetTextLength(), 6);

  box->Clear();
  box->SetPassword(true);
  box->SetSendTarget(f.owner->GetId(), 4243, false);
  box->AppendText("pw");
  // Password mode changes what is drawn and copied, while GetText still returns the real text,
  // which is what gets sent.
  EXPECT_EQ(TextOf(box), "pw");
  box->OnKey(13, 0);
  // The sent text belongs to the receiver. This test has no handler that releases it, so it is
  // done here.
  delete[] reinterpret_cast<char*>(f.owner->received.back().param1);
  EXPECT_TRUE(box->History().empty());  // a password line is not kept

  box->SetPassword(false);
  box->SetMaxLength(4);
  // Eleven characters against a limit of 4: the hint bypasses the limit that applies to typed
  // text.
  box->SetHintText("please type", 0x808080);  // not cut to the input's limit
  EXPECT_EQ(Text(box), "please type");
  EXPECT_TRUE(box->IsHintShown());
  // The first key takes the hint away and leaves the box empty, so the hint never mixes with what
  // is typed.
  box->OnKeyMessage(65, 0);
  EXPECT_FALSE(box->IsHintShown());
  EXPECT_EQ(box->GetNodeCount(), 0);
}

// The caret is made before the text area has a size; it is clipped to the text area as it is
// now, and again wherever the box goes.
TEST_F(InputBoxTest, TheCaretIsClippedToTheCurrentTextArea) {
  CLmInputBox* box = NewInput();
  box->AppendText("ab");
  box->TakeFocus();
  CLmCanvas* caret = box->GetCaretCanvas();
  ASSERT_NE(caret, nullptr);
  // The first round leaves the box where it is, a left of 0 meaning no move. The second moves it,
  // and the clip has to follow.
  for (const LmRect& at : {LmRect{0, 0, 0, 0}, LmRect{100, 50, 0, 0}}) {
    if (at.left) box->MoveTo(at.left, at.top);
    box->ShowCaret(nullptr);
    ObjectState s;
    caret->GetState(s);
    const LmRect text = box->GetTextRect();
    EXPECT_EQ(s.clip, text);
    const LmRect drawn = GetPaintRect(s);
    EXPECT_FALSE(LmIsRectEmpty(drawn));
    LmRect meet;
    // An overlap equal to the drawn rect means that the caret lies wholly inside the text area.
    // The check before it rules out an empty rect.
    EXPECT_TRUE(LmIntersectRect(meet, drawn, text) && meet == drawn);
    EXPECT_GE(f.registry->PaintIndex(caret->GetId()), 0);
  }
}

TEST_F(InputBoxTest, CharactersAndKeysArriveAsInputEvents) {
  CLmInputBox* box = NewInput();
  EngineMessage m;
  InputState state;
  const int id = static_cast<int>(box->GetId());
  for (const char* typed : {"<", "#", "你"}) {
    state.character[0] = static_cast<unsigned char>(typed[0]);
    // For a one-byte string this is the terminating zero, so both bytes can be copied without
    // looking at the length.
    state.character[1] = static_cast<unsigned char>(typed[1]);
    EXPECT_EQ(box->OnMessage(&MakeEngineMessage(m, id, 19840347, 0, reinterpret_cast<LmParam>(&state))), 1);
  }
  EXPECT_EQ(TextOf(box), "<#你");  // each typed character stays text
  state.keyDown = 8;
  box->TakeFocus();
  box->OnMessage(&MakeEngineMessage(m, id, 19840345, 0, reinterpret_cast<LmParam>(&state)));
  // One deletion removes the whole two-byte character, not just its second byte.
  EXPECT_EQ(TextOf(box), "<#");
}

TEST_F(InputBoxTest, TabAndEscapeMoveTheFocus) {
  auto* input = new FakeInputModule;
  f.core.LoadModule(input, true, false);
  CLmInputBox* a = NewInput();
  CLmInputBox* b = NewInput();
  a->SetTabTarget(b);
  a->OnKey(9, 0);
  // The focus is recorded by object id: the tab target's id after the first key, and 0, meaning no
  // object, after the second.
  EXPECT_EQ(input->focus, b->GetId());
  a->OnKey(27, 0);
  EXPECT_EQ(input->focus, 0u);
}

}  // namespace
