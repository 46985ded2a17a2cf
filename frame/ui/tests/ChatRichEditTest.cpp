// The chat markup: escapes, colour letters, tags and their sizes, "<>" restoring the style, links
// and faces, and link opening kept to folders and web addresses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/tests/ImageTestSupport.h"
#include "frame/ui/ChatRichEdit.h"

namespace {

class RecordingOpener : public CChatUrlOpener {
 public:
  bool OpenFolder(const std::string& path) override {
    folders.push_back(path);
    return true;
  }
  void OpenInBrowser(const std::string& url) override { browsed.push_back(url); }
  std::vector<std::string> folders, browsed;
};

class ChatRichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLmRichHost(&host);
    SetChatUrlOpener(&opener);
  }
  void TearDown() override {
    SetLmRichHost(nullptr);
    SetChatUrlOpener(nullptr);
  }
  CChatRichEdit* NewBox(std::uint32_t flags = 0x20000) {
    auto* box = new CChatRichEdit;
    box->MoveTo(400, 300);
    box->Show();
    f.registry->AddObject(box, nullptr);
    box->Create(300, 200, flags, 0);
    box->MutableStyle().colour = 0x010101;
    box->MutableStyle().fontSize = 12;
    return box;
  }
  static std::string Text(CLmRichEdit* box) {
    std::string s;
    for (RichTextNode* n = box->GetFirstNode(); n; n = n->next) {
      if (n->flags & kNodeObject) {
        s += "{obj}";
        continue;
      }
      s += static_cast<char>(n->code & 0xFF);
      if (n->flags & kNodeTwoBytes) s += static_cast<char>(n->code >> 8);
    }
    return s;
  }
  static RichTextNode* Node(CLmRichEdit* box, int index) {
    RichTextNode* n = box->GetFirstNode();
    for (int i = 0; n && i < index; ++i) n = n->next;
    return n;
  }

  ImageFixture f;
  CLmMemoryRichHost host;
  RecordingOpener opener;
};

TEST_F(ChatRichEditTest, EscapesAndHashCodesShowAsTheRulesSay) {
  struct Case {
    const char* in;
    const char* shown;
  } cases[] = {
      {"a##b", "a#b"}, {"#<x#>", "<x>"}, {"#/", "/"},    {"#12", "#12"},
      {"#q", "#q"},    {"#rz", "z"},     {"<nope", "<nope"}, {"<zz>x", "<zz>x"},
      {"a\r\nb", "a\nb"}, {"#", "#"},    {"#\x81", "#"},  // a lone lead byte at the end is dropped
  };
  for (const Case& c : cases) {
    CChatRichEdit* box = NewBox();
    box->AppendText(c.in);
    EXPECT_EQ(Text(box), c.shown) << c.in;
  }
  CChatRichEdit* box = NewBox();
  box->AppendText("#rR");
  EXPECT_EQ(Node(box, 0)->colour, 0x0000FFu);
}

TEST_F(ChatRichEditTest, TagsStyleTheTextAndTheStyleComesBack) {
  CChatRichEdit* box = NewBox();
  box->AppendText("<c=255,e=b,s=240>ab<>cd");
  ASSERT_EQ(Text(box), "abcd");
  EXPECT_EQ(Node(box, 0)->colour, 255u);
  EXPECT_TRUE(Node(box, 0)->flags & kNodeBold);
  EXPECT_EQ(Node(box, 0)->height, 17);  // 240 twips are 16 px, plus one for bold
  EXPECT_EQ(Node(box, 2)->colour, 0x010101u);
  EXPECT_FALSE(Node(box, 2)->flags & kNodeBold);
  EXPECT_EQ(Node(box, 2)->height, 12);

  CChatRichEdit* other = NewBox();
  other->AppendText("<notify,c=255>x<color=00ff80>y<size=99999999999>z");
  EXPECT_EQ(Node(other, 0)->colour, 0x010101u);  // notify takes the tag alone
  EXPECT_EQ(Node(other, 1)->colour, 0x80FF00u);  // RRGGBB read into 0xBBGGRR
  EXPECT_EQ(Node(other, 2)->height, other->GetMaxFontSize());
  other->AppendText("w");  // nothing carries over to the next text
  EXPECT_EQ(Node(other, 3)->colour, 0x010101u);
}

TEST_F(ChatRichEditTest, LinksOnlyWithLinksEnabled) {
  CChatRichEdit* plain = NewBox();
  plain->AppendText("<url=http://a.b/>");
  EXPECT_EQ(Text(plain), "http://a.b/");
  EXPECT_TRUE(plain->LinkMap().empty());

  CChatRichEdit* box = NewBox(0x20000 | kRichLinks);
  box->AppendText("see <e=l>C:\\tmp<> now");
  EXPECT_EQ(Text(box), "see C:\\tmp now");
  EXPECT_EQ(box->LinkMap().size(), 1u);
  EXPECT_TRUE(Node(box, 4)->flags & 0x400);
  EXPECT_TRUE(Node(box, 9)->flags & 0x800);
  CChatRichEdit* texted = NewBox(0x20000 | kRichLinks);
  texted->AppendText("<url_text=http://x.y/,go>");
  EXPECT_EQ(Text(texted), "go");
  EXPECT_EQ(texted->LinkMap().size(), 1u);
}

TEST_F(ChatRichEditTest, FacesNeedTheirImageElseStayText) {
  OwnedImage face;
  OwnedImage::Make32(face, 20, 20, 1, [](int, int, int) { return 0xFF00FF00u; });
  f.painter->images["kdf\xb0\xa1\xb0\xa2"] = &face.desc;
  CChatRichEdit* box = NewBox();
  box->AppendText("a#\xb0\xa1\xb0\xa2" "b#\xb0\xa2\xb0\xa1");
  EXPECT_EQ(Text(box), "a{obj}b#\xb0\xa2\xb0\xa1");
  EXPECT_EQ(box->GetObjectLabel(Node(box, 1)->code), "#\xb0\xa1\xb0\xa2");
}

TEST_F(ChatRichEditTest, OnlyOwnFoldersAndWebAddressesOpen) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("chat-root-" + std::to_string(::getpid()));
  fs::create_directories(root / "shots");
  std::ofstream(root / "shots" / "x.exe") << "x";
  SetChatFolderRoot(root.string());
  CChatRichEdit* box = NewBox();
  box->OpenUrl("https://example.org/");
  box->OpenUrl((root / "shots").string().c_str());
  box->OpenUrl((root / "shots" / "x.exe").string().c_str());        // a file: never run
  box->OpenUrl((root / "shots" / ".." / ".." ).string().c_str());   // out of the tree
  box->OpenUrl("C:\\no\\such\\folder");
  box->OpenUrl("calc.exe");
  box->OpenUrl("file:///etc/passwd");
  EXPECT_EQ(opener.browsed, std::vector<std::string>{"https://example.org/"});
  EXPECT_EQ(opener.folders, std::vector<std::string>{(root / "shots").string()});
  SetChatFolderRoot("");
  fs::remove_all(root);
}

TEST_F(ChatRichEditTest, EscapedTextFromOthersStaysText) {
  const std::string hostile = "<url_text=C:\\x.exe,\xb5\xe3>#r#\xb0\xa1\xb0\xa2<>";
  CChatRichEdit* box = NewBox(0x20000 | kRichLinks);
  box->AppendText(EscapeChatMarkup(hostile).c_str());
  EXPECT_EQ(Text(box), hostile);
  EXPECT_TRUE(box->LinkMap().empty());
}

TEST_F(ChatRichEditTest, ResetViewGivesTheDefaultStyle) {
  CChatRichEdit* box = NewBox();
  box->MutableStyle().flags |= kNodeBold;
  box->MutableStyle().fontSize = 20;
  box->ResetView();
  EXPECT_EQ(box->CurrentStyle().fontSize, 12);
  EXPECT_FALSE(box->CurrentStyle().flags & kNodeBold);
  EXPECT_STREQ(box->CurrentStyle().face, "宋体");
  EXPECT_EQ(box->CurrentStyle().colour, 0u);
}

}  // namespace
