// The inventory of the skin: names, packs, sizes and frame counts the program's layouts rely on.
#include <string>
#include <vector>

#include "tools/skin/Skin.h"

namespace skin {

namespace {

// The shared colours are opaque, as Rgb defaults alpha to 255, so none of them equals the 0 that
// Add uses when a row names no colour.
constexpr Argb kGreen = Rgb(34, 120, 72);
constexpr Argb kBlue = Rgb(40, 96, 160);
constexpr Argb kRed = Rgb(176, 48, 40);
constexpr Argb kOrange = Rgb(200, 120, 30);
constexpr Argb kGold = Rgb(240, 206, 110);
constexpr Argb kGrey = Rgb(110, 118, 112);

// Collects the specs in the order they are added. Button and Strip only work out the frame count
// and the art, then go through Add, so a new field of ImageSpec needs setting in one place.
struct Builder {
  std::vector<ImageSpec> out;

  // The optional arguments are positional: text, colour, delay, style. A row that needs only a
  // style still has to pass {} and two zeros before it, and a number one place off lands silently
  // in another field.
  ImageSpec& Add(std::string name, const char* pack, int w, int h, int frames, Art art, std::string text = {},
                 Argb colour = 0, int delay = 0, int style = 0) {
    ImageSpec s;
    s.name = std::move(name);
    s.pack = pack;
    s.width = w;
    s.height = h;
    s.frames = frames;
    s.art = art;
    s.text = std::move(text);
    s.colour = colour;
    s.delay = delay;
    s.style = style;
    out.push_back(std::move(s));
    // The reference points into the vector and is valid only until the next Add, which may move
    // the storage. Callers use it within the same statement to set a field that Add has no
    // parameter for.
    return out.back();
  }
  // Buttons get four frames here. One with another frame count has to call Add with Art::Button,
  // as the two-frame arrows do. Labels such as "@close" are passed on unchanged.
  void Button(std::string name, const char* pack, int w, int h, std::string label, Argb colour = kGreen) {
    Add(std::move(name), pack, w, h, 4, Art::Button, std::move(label), colour);
  }
  // A strip has one frame per token of its text.
  void Strip(std::string name, const char* pack, int w, int h, std::string text, Argb colour, int style = 0) {
    // Without a bar each GBK character is a frame, so "0123456789+-" gives 12; with bars the
    // tokens count, so "10|J" gives 2. The literals have to reach SplitGbk as GBK bytes, or strips
    // of Chinese text get a wrong count.
    const int frames = int(text.find('|') != std::string::npos ? Tokens(text) : SplitGbk(text).size());
    Add(std::move(name), pack, w, h, frames, Art::Strip, std::move(text), colour, 0, style);
  }
  // One more than the number of bars, so an empty token still counts as a frame.
  static std::size_t Tokens(const std::string& text) {
    std::size_t n = 1;
    for (char c : text) n += c == '|';
    return n;
  }
};

// Builds the whole list in one pass. Each row reads name, pack, width, height, frames and art,
// then the optional text, colour, delay and style.
std::vector<ImageSpec> MakeImages() {
  Builder b;
  // Short names for the packs, so that a row fits on one line.
  const char* C = kCommonPack;
  const char* FR = kFramePack;
  const char* CH = kChatPack;
  const char* K1 = kFacePack;
  const char* K2 = kFacesPack;
  const char* CM = kMasterPack;
  const char* R = kReplayPack;

  // Table and cards.
  const int cardSizes[4][2] = {{50, 68}, {71, 96}, {82, 110}, {98, 132}};
  for (auto& s : cardSizes) {
    // The size goes into the name, as in 牌正面71x96, so name and dimensions come from the same table
    // entry and cannot drift apart. Each size adds two specs: one of 54 frames for the faces and a
    // single back.
    const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
    b.Add("牌正面" + size, C, s[0], s[1], 54, Art::CardFaces);
    b.Add("牌背面" + size, C, s[0], s[1], 1, Art::CardBack);
  }
  // The fourth argument of Rgb is alpha: 40 of 255 is about 16 percent.
  b.Add("bit_BkgPattern", C, 400, 300, 1, Art::Banner, "五十K", Rgb(255, 255, 255, 40), 0, 1);
  // This strip has 12 frames because of the two signs; digit_Pen2 has the same cell size but only
  // 10.
  b.Strip("digit_Pen", C, 10, 16, "0123456789+-", Rgb(250, 236, 160));
  b.Strip("digit_Pen2", C, 10, 16, "0123456789", Rgb(255, 255, 255));
  b.Strip("digiti_Clock", C, 18, 26, "0123456789", Rgb(255, 220, 60), 1);
  b.Strip("分数", C, 15, 24, "0123456789", Rgb(255, 230, 90), 1);
  // Here 0 is the colour and 150 the delay; the next row adds a style after them.
  b.Add("过牌提示", C, 240, 40, 6, Art::Banner, "没有牌能大过上家", 0, 150);
  b.Add("waitsolo", C, 240, 60, 4, Art::Banner, "等待其他玩家", 0, 300, 2);
  b.Add("chat", C, 130, 100, 5, Art::Bubbles);
  // The start button stands centred on the slogan's top edge.
  b.Add("slogan", C, 320, 64, 1, Art::Banner, "齐心协力 同赢五十K").clearTop = 24;
  b.Add("游戏信息框", C, 180, 40, 1, Art::Banner, "", Rgb(0, 0, 0, 150));
  // Glyph with one frame keeps the three characters together in one picture, where Strip would
  // make three frames of them.
  b.Add("str_基础分", C, 64, 20, 1, Art::Glyph, "基础分", kGold);
  b.Add("str_分", C, 20, 20, 1, Art::Glyph, "分", kGold);
  b.Strip("digit_basescore", C, 12, 20, "0123456789", kGold);
  b.Add("比赛信息框", C, 240, 110, 1, Art::Banner, "", Rgb(0, 0, 0, 150));
  b.Add("str_翻牌", C, 48, 20, 1, Art::Glyph, "翻牌", kGold);
  b.Add("牌角", C, 16, 32, 1, Art::Stamp, "角", kRed);
  // The text has a fixed shape: a plain first token, then tokens of the form number:number:label.
  // The bars do not count frames here, as the image has one.
  b.Add("游戏结果框", C, 520, 310, 1, Art::Panel,
        "游戏结果|89:60:玩家|245:60:队伍分|350:60:计分|452:60:结果", 0, 0, 1);
  // Add does not count tokens, so the 2 has to be kept in step with the two texts by hand.
  b.Add("逼统", C, 48, 24, 2, Art::Stamp, "逼统|统", kRed);
  b.Add("亮牌", C, 48, 24, 2, Art::Stamp, "亮牌|末游", kRed);
  b.Add("手机二维码_背景", C, 180, 260, 1, Art::Qr, "手机版五十K");

  // Buttons of the play road.
  b.Button("btn_StartGame", C, 100, 40, "开始", kOrange);
  b.Button("btn_change", C, 80, 32, "换桌", kBlue);
  b.Button("btnThrow", C, 76, 34, "出牌", kOrange);
  b.Button("btnPass", C, 76, 34, "不出", kBlue);
  b.Button("btnRemaind", C, 76, 34, "提示", kGreen);
  b.Button("btnliang", C, 76, 34, "亮牌", kOrange);
  b.Button("btnbuliang", C, 76, 34, "不亮", kBlue);
  b.Button("投降", C, 76, 34, "投降", kRed);
  const char* sorts[][2] = {{"btn_Sort1", "单"},    {"btn_Sort2", "对"},    {"btn_Sort3", "三"},
                            {"btn_5TK", "5K"},      {"btn_SortBomb", "炸"}, {"btn_SortType", "张"},
                            {"btn_SortBig", "大"},  {"btn_SortSmall", "小"}};
  // The sort buttons differ only in name and label; the loop keeps pack, size and colour the same
  // for all eight.
  for (auto& s : sorts) b.Button(s[0], C, 26, 30, s[1], kGreen);
  b.Button("btn_Cardmaster", C, 26, 30, "记", kBlue);
  b.Button("btn_AutoPlay", C, 70, 26, "托管", kGreen);
  b.Button("btn_CancelAutoPlay", C, 70, 26, "取消", kOrange);
  b.Button("理牌", C, 70, 26, "理牌", kGreen);
  b.Button("恢复", C, 70, 26, "恢复", kBlue);
  b.Button("btn_LastThrow", C, 70, 26, "上轮", kGreen);
  b.Button("btn_CheckResult", C, 60, 28, "成绩", kBlue);
  b.Button("btn_AskCardView", C, 60, 28, "看牌", kBlue);
  b.Button("结果框关闭按钮", C, 24, 24, "@close", kRed);
  b.Button("结果框确定", C, 84, 30, "确定", kOrange);
  // These three go through Add because they have a single frame.
  b.Add("手机二维码_按钮", C, 60, 24, 1, Art::Button, "手机版", kBlue);
  b.Add("手机二维码_关闭", C, 20, 20, 1, Art::Button, "@close", kRed);
  b.Add("手机二维码_前去官网", C, 84, 24, 1, Art::Button, "前去官网", kOrange);
  b.Button("btn_gameset_ok", C, 50, 24, "确定", kOrange);
  b.Button("btn_gameset_cancel", C, 50, 24, "取消", kBlue);

  // Player boards.
  b.Add("PlayerBoardSmall", C, 300, 40, 4, Art::PlayerPlate);
  b.Add("Player_MatchScore", C, 80, 18, 2, Art::Rows, "", kGreen);
  // Two frames with a delay of 400; the row below is its twin with another character and colour.
  b.Add("animation_AutoPlay", C, 28, 28, 2, Art::Icon, "托", kBlue, 400);
  b.Add("animation_Offline", C, 28, 28, 2, Art::Icon, "断", kGrey, 400);
  {
    std::string tiers;
    // The bar goes before each number but the first, so the text is "1|2|...|20" and its 20 tokens
    // match the 20 frames passed below. Changing the limit means changing that count too.
    for (int i = 1; i <= 20; ++i) tiers += (i > 1 ? "|" : "") + std::to_string(i);
    b.Add("bit_Duan", FR, 32, 32, 20, Art::Badge, tiers);
  }
  // In spite of its name this is a still: one frame and no delay.
  b.Add("animation_Ready", C, 80, 40, 1, Art::Stamp, "准备", kGreen);
  b.Add("不出", C, 80, 40, 1, Art::Stamp, "不出", kBlue);
  // The same picture as the row above under a second name; a change to one has to be made in the
  // other to keep them alike.
  b.Add("pass", C, 80, 40, 1, Art::Stamp, "不出", kBlue);
  b.Add("名次", C, 64, 64, 4, Art::Badge, "1|2|3|4", 0, 0, 1);
  b.Strip("digit_restcard", C, 9, 14, "0123456789", Rgb(255, 255, 255));
  b.Add("word_zhang", C, 18, 14, 1, Art::Glyph, "张", Rgb(255, 255, 255));
  b.Add("word_fen", C, 18, 14, 1, Art::Glyph, "分", Rgb(255, 255, 255));
  b.Strip("ScoreDigit", C, 11, 16, "0123456789", kGold);
  b.Add("ScoreUnite", C, 22, 16, 1, Art::Glyph, "分", kGold);
  b.Add("炸弹图标", C, 50, 30, 1, Art::Bomb);
  // Every portrait a seat can carry: the server gives robots ids below 187.
  for (int id = 0; id < 187; ++id) {
    // Each id yields three specs, Character0Type1 to Character186Type3, 561 in all. The id travels
    // in style, and as text and colour stay empty it is all that tells one portrait from another
    // at the same size.
    const std::string base = "Character" + std::to_string(id) + "Type";
    b.Add(base + "1", FR, 32, 32, 1, Art::Portrait, {}, 0, 0, id);
    b.Add(base + "2", FR, 48, 48, 1, Art::Portrait, {}, 0, 0, id);
    b.Add(base + "3", FR, 135, 270, 1, Art::Portrait, {}, 0, 0, id);
  }

  // Frame chrome.
  b.Add("TablePatten", FR, 64, 64, 1, Art::Felt);
  b.Add("TableHalo", FR, 512, 512, 1, Art::Halo);
  // Style tells the four corners apart: 0 left top, 1 right top, 2 left bottom, 3 right bottom.
  b.Add("TableCornerLT", FR, 64, 64, 1, Art::Corner, {}, 0, 0, 0);
  b.Add("TableCornerRT", FR, 64, 64, 1, Art::Corner, {}, 0, 0, 1);
  b.Add("TableCornerLB", FR, 64, 64, 1, Art::Corner, {}, 0, 0, 2);
  b.Add("TableCornerRB", FR, 64, 64, 1, Art::Corner, {}, 0, 0, 3);
  // Top and bottom use style 0 and are 64 wide; left and right use style 1 and are 64 high.
  b.Add("Frame_Top", FR, 64, 25, 1, Art::Chrome, {}, 0, 0, 0);
  b.Add("Frame_Bottom", FR, 64, 4, 1, Art::Chrome, {}, 0, 0, 0);
  b.Add("Frame_Left", FR, 4, 64, 1, Art::Chrome, {}, 0, 0, 1);
  b.Add("Frame_Right", FR, 4, 64, 1, Art::Chrome, {}, 0, 0, 1);
  // Style 0, 1 and 2 stand for left, middle and right. All three are 25 high, the same as
  // Frame_Top.
  b.Add("FramePatternLeft", FR, 160, 25, 1, Art::Ornament, {}, 0, 0, 0);
  b.Add("FramePatternMiddle", FR, 240, 25, 1, Art::Ornament, {}, 0, 0, 1);
  b.Add("FramePatternRight", FR, 160, 25, 1, Art::Ornament, {}, 0, 0, 2);
  b.Add("GameIcon", FR, 20, 20, 1, Art::Icon, "K", kRed);
  b.Button("btnFrameClose", FR, 28, 20, "@close", kRed);
  b.Button("btnFrameMin", FR, 28, 20, "@min", kGreen);
  b.Button("btnFrameFit", FR, 28, 20, "@restore", kGreen);
  b.Button("btnFrameMax", FR, 28, 20, "@max", kGreen);
  b.Button("btnSet2", FR, 44, 20, "设置", kGreen);
  b.Button("btnHelp2", FR, 44, 20, "帮助", kGreen);
  b.Button("btnShop2", FR, 44, 20, "商城", kOrange);
  b.Add("左右分隔条_bg", FR, 8, 64, 1, Art::Chrome, {}, 0, 0, 1);
  // Two frames instead of the four that Button would give.
  b.Add("箭头右", FR, 8, 60, 2, Art::Button, "@right", kGreen);
  b.Add("箭头左", FR, 8, 60, 2, Art::Button, "@left", kGreen);
  // Centred on the table, like the points on the table: the board sits below them.
  // Stands in the table's top right corner, clear of the plays and marks at the centre.
  b.Add("animation_autoplaying", FR, 180, 50, 4, Art::Banner, "托管中", 0, 250, 2);

  // System bar.
  b.Add("bit_SystemBar", FR, 282, 20, 3, Art::Rows, "", Rgb(28, 72, 48), 0, 1);
  b.Add("SystemOperateBar", FR, 282, 40, 1, Art::Chrome, {}, 0, 0, 2);
  b.Add("SystemMatchListBar", FR, 282, 330, 1, Art::Panel, "比赛", 0, 0, 2);
  b.Strip("digitUserRank", FR, 14, 20, "0123456789", Rgb(40, 40, 40));
  b.Strip("digitUserRest", FR, 14, 20, "0123456789", Rgb(40, 40, 40));
  // The same height and dark colour as the two digit strips above, so that the slash matches the
  // numbers.
  b.Add("bitDivision", FR, 10, 20, 1, Art::Glyph, "/", Rgb(40, 40, 40));
  b.Add("MatchListBlock", FR, 270, 24, 5, Art::Rows, "", 0, 0, 2);
  b.Add("SystemUserListBar", FR, 600, 24, 1, Art::Chrome, {}, 0, 0, 2);
  b.Add("UserListBlock", FR, 64, 32, 3, Art::Rows, "", 0, 0, 0);
  b.Add("SystemDivide", FR, 2, 20, 1, Art::Separator, {}, Rgb(200, 220, 200));
  b.Add("滚动角", FR, 16, 16, 1, Art::Fill, {}, Rgb(200, 216, 204));
  b.Add("bit_LookOn", FR, 24, 24, 1, Art::Icon, "观", kBlue);

  // Chat, input bar and faces.
  b.Add("SystemChatBox1", CH, 40, 30, 1, Art::InputBox, {}, 0, 0, 0);
  b.Add("SystemChatBox2", CH, 40, 30, 1, Art::InputBox, {}, 0, 0, 1);
  b.Add("SystemInputBar", CH, 60, 64, 1, Art::InputBox, {}, 0, 0, 2);
  b.Add("InputBoxBkg", CH, 40, 24, 1, Art::InputBox, {}, 0, 0, 3);
  b.Button("btnQuickChat", CH, 20, 20, "@down", kGreen);
  b.Button("btnSendChat", CH, 48, 24, "发送", kOrange);
  b.Button("btnFace", CH, 22, 22, "@smile", kGreen);
  b.Button("ov清屏按钮", CH, 22, 22, "清", kGreen);
  b.Button("ov截屏按钮", CH, 22, 22, "截", kGreen);
  b.Button("ov投诉按钮", CH, 22, 22, "诉", kGreen);
  b.Button("ov保险箱按钮", CH, 22, 22, "箱", kOrange);
  b.Add("快速设银图标", CH, 16, 16, 1, Art::Icon, "银", kOrange);
  b.Add("保险箱图标", CH, 16, 16, 1, Art::Icon, "箱", kBlue);
  b.Add("ov蓝钻", CH, 16, 16, 2, Art::Icon, "@diamond", kBlue, 300);
  b.Add("ov系统通知", CH, 16, 16, 1, Art::Icon, "!", kRed);
  const auto& faces = FaceNames();
  // Each face gives two specs: a four-frame one with delay 200 in one pack and a still in the
  // other. The 78 names make 156 specs.
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // The position in FaceNames is passed as style, so reordering that list changes the number
    // every moved face is drawn with. Names have to be unique, as the image names are built from
    // them.
    b.Add("kdf" + faces[i], K1, 32, 32, 4, Art::Face, faces[i], 0, 200, int(i));
    b.Add("kdfs" + faces[i], K2, 32, 32, 1, Art::Face, faces[i], 0, 0, int(i));
  }
  // The page buttons have the same 32 x 32 size as the faces, since they take up two cells of the
  // same grid.
  b.Button("kdf向前翻页", K1, 32, 32, "@left", kGreen);
  b.Button("kdf向后翻页", K1, 32, 32, "@right", kGreen);

  // Message and request boxes.
  b.Add("系统信息框模板", FR, 64, 64, 1, Art::NineGrid, {}, kGreen, 0, 28);
  b.Button("系统信息框_确定", FR, 60, 24, "确定", kOrange);
  b.Button("系统信息框_取消", FR, 60, 24, "取消", kBlue);
  b.Button("系统信息框_关闭", FR, 16, 16, "@close", kRed);
  b.Add("系统通知框模板", FR, 64, 64, 1, Art::NineGrid, {}, kBlue, 0, 10);
  b.Add("系统通知框_头像背景", FR, 40, 40, 1, Art::Panel);
  // Button has no default for its label, so a button without words passes an empty one.
  b.Button("系统通知框_按钮", FR, 60, 24, "", kGreen);
  b.Button("同意", FR, 60, 24, "同意", kOrange);
  b.Button("拒绝", FR, 60, 24, "拒绝", kBlue);
  b.Button("查看成绩", FR, 72, 24, "查看成绩", kOrange);
  b.Button("退出", FR, 72, 24, "退出", kBlue);

  // Safe box.
  b.Add("保险箱广告", FR, 110, 170, 1, Art::Banner, "保险箱|安全存银", 0, 0, 3);
  b.Add("保险箱框线", FR, 230, 110, 1, Art::Panel);
  b.Button("保险箱按钮", FR, 84, 26, "", kGreen);
  // Drawn at (8, 8) of the key dialog, left of its labels at x 60.
  b.Add("保险箱钥匙", FR, 48, 48, 1, Art::Icon, "@key", kOrange);

  // Player details and match screens.
  // A dark board: the program writes the name and the lines in light colours on it.
  b.Add("bit_playerdetail", FR, 300, 320, 1, Art::Panel, {}, 0, 0, 1);
  b.Button("btn_redcrossEx", FR, 20, 20, "@close", kRed);
  b.Button("btn_buycharacter", FR, 80, 24, "购买", kOrange);
  const char* waits[][2] = {{"animation_WaitArrangeTable", "正在配桌"},
                            {"animation_WaitCaclRank", "正在计算排名"},
                            {"animation_WaitFinal", "等待决赛"},
                            {"animation_NoSignUp", "尚未报名"}};
  // The waiting banners share size, four frames, delay 300 and style 2; a new one needs only a
  // name and a text in the table.
  for (auto& w : waits) b.Add(w[0], FR, 320, 120, 4, Art::Banner, w[1], 0, 300, 2);
  const char* boards[][2] = {{"bit_SelfCancel", "您已退赛"},       {"bit_Washout", "您已被淘汰"},
                             {"bit_MatchEnd", "比赛已结束"},       {"bit_MatchLate", "报名已截止"},
                             {"bit_SystemCancel", "比赛已取消"},   {"bit_WaitSignUpCheck", "报名审核中"},
                             {"bit_SystemRejected", "报名未通过"}, {"bit_MatchStarted", "比赛已开始"}};
  // The closing notices have two frames with delay 500 and leave style at 0, unlike the waiting
  // banners above.
  for (auto& w : boards) b.Add(w[0], FR, 320, 120, 2, Art::Banner, w[1], 0, 500);
  b.Add("animation_MatchBegin", FR, 400, 150, 8, Art::Banner, "比赛开始", 0, 100, 4);
  b.Add("animation_MatchEnd", FR, 400, 150, 8, Art::Banner, "比赛结束", 0, 100, 4);
  b.Add("bit_systemboard", FR, 270, 190, 1, Art::Panel, "系统", 0, 0, 1);
  // The whole question is one frame; as a Strip it would be cut into nine.
  b.Add("bit_SureQuit", FR, 224, 60, 1, Art::Glyph, "确定要退出游戏吗？", kGold);
  b.Button("btn_signup", FR, 110, 40, "报名", kOrange);
  b.Button("btn_giveup", FR, 80, 30, "退赛", kBlue);
  // This text gives 18 frames, counting the colon. Adding or dropping a character changes the
  // frame count that the layouts rely on.
  b.Strip("word_waitmatchstart", FR, 40, 42, "比赛倒计时:天时分秒小报名费银两通宝", kGold);
  // The digits are narrower than the words, 24 against 40, but share their height of 42, so both
  // fit on one line.
  b.Strip("digit_waitmatchstart", FR, 24, 42, "0123456789", kGold);
  b.Strip("word_washturn", FR, 40, 42, "定局淘汰第轮", kGold);
  // Eleven frames, as the full-width comma at the end counts as a character too.
  b.Strip("word_resttable", FR, 40, 42, "还有桌游戏中前名晋级，", kGold);
  b.Add("MatchResultDlg", FR, 280, 250, 1, Art::Panel, "比赛结果", 0, 0, 1);
  b.Strip("digit_MatchRank", FR, 20, 28, "0123456789", kRed);
  // 第 and 名 match the rank digits in height and colour, so that they can stand on either side of
  // the number.
  b.Add("char_第", FR, 40, 28, 1, Art::Glyph, "第", kRed);
  b.Add("char_名", FR, 40, 28, 1, Art::Glyph, "名", kRed);
  b.Button("btn_Award", FR, 90, 30, "领奖", kOrange);
  b.Button("btn_ExChange", FR, 90, 30, "兑换", kBlue);

  // Replay player.
  // The replay board fits the 35-pixel strip between the own played cards and the own hand.
  b.Add("Rep_bitBoard", R, 460, 31, 1, Art::Banner, "", Rgb(0, 0, 0, 170));
  // At 25 high the buttons leave 6 of the board's 31 rows free.
  b.Button("Rep_btnPlay", R, 25, 25, "@play", kGreen);
  b.Button("Rep_btnStop", R, 25, 25, "@pause", kGreen);
  b.Button("Rep_btnReset", R, 25, 25, "@stop", kGreen);
  b.Button("Rep_btnPreStep", R, 25, 25, "@prev", kGreen);
  b.Button("Rep_btnNextStep", R, 25, 25, "@next", kGreen);
  b.Button("Rep_btnOpenFile", R, 36, 25, "打开", kBlue);
  b.Add("Rep_Rrogressbar", R, 200, 6, 2, Art::Progress);

  // Card master.
  // A title strip for the white count the program writes at (50, 16); the "玩家▼" button stands
  // right of it, beside the close button. Fourteen rank columns wide, and no wider than the
  // narrowest side panel (250), at whose foot the panel opens.
  b.Add("bit_cardmaster", CM, 240, 165, 1, Art::Panel, " ");
  // A dark board: the program writes the player's name on it in white.
  b.Add("bit_cardmaster_player", CM, 150, 140, 1, Art::Panel, {}, 0, 0, 1);
  // The bars are needed because "10" has two characters: with them there are 15 frames, without
  // them there would be 16.
  b.Strip("bit_cardrank", CM, 16, 13, "2|3|4|5|6|7|8|9|10|J|Q|K|A|小|大", Rgb(30, 30, 30), 2);
  b.Button("btn_redcross", CM, 16, 16, "@close", kRed);
  b.Button("btn_popmenu", CM, 60, 18, "玩家▼", kGreen);

  // Settings board.
  b.Add("bit_gamesetboard", C, 260, 210, 1, Art::Panel, "游戏设置");
  b.Add("复选框", C, 16, 16, 2, Art::CheckBox);

  // Advert tabs.
  b.Button("btnAdvertTab", FR, 80, 26, "广告", kGreen);
  b.Button("btnScoreTab", FR, 80, 26, "积分", kGreen);
  b.Button("btnDepositTab", FR, 80, 26, "银子", kGreen);
  b.Add("bitHistoryTitle", FR, 64, 22, 1, Art::Chrome, {}, 0, 0, 3);
  b.Add("jf_line", FR, 2, 16, 1, Art::Separator, {}, Rgb(150, 180, 160));

  // Scroll bars.
  b.Add("ScrollBar_VertBack", FR, 16, 32, 1, Art::Track, {}, 0, 0, 0).pairTrailer = true;
  // pairTrailer is not a parameter of Add, so it is set through the returned reference. Only the
  // tracks and thumbs of both directions set it; grips and arrow buttons keep the default.
  b.Add("ScrollBar_VertBtn", FR, 16, 24, 3, Art::Thumb, {}, 0, 0, 0).pairTrailer = true;
  b.Add("ScrollBar_VertPattern", FR, 8, 8, 1, Art::Grip, {}, 0, 0, 0);
  b.Button("ScrollBar_VertUpBtn", FR, 16, 16, "@up", kGreen);
  b.Button("ScrollBar_VertDownBtn", FR, 16, 16, "@down", kGreen);
  // The horizontal parts repeat the vertical ones with width and height swapped, 16 x 32 becoming
  // 32 x 16, and with style 1 in place of 0.
  b.Add("ScrollBar_HorzBack", FR, 32, 16, 1, Art::Track, {}, 0, 0, 1).pairTrailer = true;
  b.Add("ScrollBar_HorzBtn", FR, 24, 16, 3, Art::Thumb, {}, 0, 0, 1).pairTrailer = true;
  b.Add("ScrollBar_HorzPattern", FR, 8, 8, 1, Art::Grip, {}, 0, 0, 1);
  b.Button("ScrollBar_HorzLeftBtn", FR, 16, 16, "@left", kGreen);
  b.Button("ScrollBar_HorzRightBtn", FR, 16, 16, "@right", kGreen);
  // A member of a local is not moved on return by itself; without std::move the whole list would
  // be copied.
  return std::move(b.out);
}

}  // namespace

// Built on the first call and kept until the program ends. Being local to the function, the list
// is ready whenever MakeImages asks for it, whatever the order in which other statics are set up.
const std::vector<std::string>& FaceNames() {
  static const std::vector<std::string> names = {
      "打牌", "疑问", "抱歉", "没钱", "财神", "胜利", "大哭", "加油", "微笑", "大笑",
      "害羞", "得意", "发怒", "流泪", "惊讶", "睡觉", "再见", "鼓掌", "亲亲", "可爱",
      "调皮", "发呆", "冷汗", "抓狂", "偷笑", "晕倒", "敲打", "鄙视", "委屈", "阴险",
      "吓到", "可怜", "握手", "强壮", "庆祝", "鲜花", "炸弹", "红心", "拜托", "无聊",
      // The chat box's picker shows 78 faces a page (10 x 8 cells, the last two for the page
      // buttons): enough faces to fill it.
      "开心", "难过", "生气", "困倦", "酷呆", "嘴馋", "倒霉", "嘘声", "擦汗", "抠鼻",
      "坏笑", "哼哼", "哈欠", "想哭", "呕吐", "白眼", "傲慢", "饥饿", "惊恐", "憨笑",
      "奋斗", "咒骂", "骷髅", "猪头", "玫瑰", "凋谢", "蛋糕", "闪电", "咖啡", "饭碗",
      "月亮", "太阳", "礼物", "拥抱", "抱拳", "谢谢", "佩服", "晚安"};
  return names;
}

// The catalogue is built once, on the first call, and threads that arrive meanwhile wait for it.
// MakeImages must not call Images itself, as that would enter the initialisation again. References
// to entries stay valid, since the list is const.
const std::vector<ImageSpec>& Images() {
  static const std::vector<ImageSpec> images = MakeImages();
  return images;
}

// Names differ in the case of their first letter, and Snd_msg and snd_msg are two entries with
// equal values. The bombs share one synth and differ in the number, which rises from 600 for
// Snd_Bomb4 to 1200 for Snd_Bomb78; Snd_4King has a synth of its own.
const std::vector<SoundSpec>& Sounds() {
  static const std::vector<SoundSpec> sounds = {
      {"SndTouchButton", Synth::Tick, 40},     {"SndHitButton", Synth::Click, 60},
      {"SndHi", Synth::Chime, 400},            {"Snd_msg", Synth::Ding, 300},
      {"snd_msg", Synth::Ding, 300},           {"snd_dang", Synth::Gong, 600},
      {"SndSelectBlock", Synth::Tick, 50},     {"SndFa", Synth::Whistle, 500},
      {"SndAhoo", Synth::Ahoo, 600},           {"snd_ArrageTable", Synth::SeatChime, 500},
      {"Snd_HitCard", Synth::Tap, 60},         {"snd_sort", Synth::Riffle, 250},
      {"Snd_DealCard", Synth::Flick, 100},     {"Snd_Pass", Synth::Knock, 150},
      {"Snd_Throw", Synth::Slap, 150},         {"Snd_Bomb4", Synth::Blast, 600},
      {"Snd_Bomb5", Synth::Blast, 800},        {"Snd_Bomb6", Synth::Blast, 1000},
      {"Snd_Bomb78", Synth::Blast, 1200},      {"Snd_4King", Synth::BigBlast, 1500},
      {"Snd_GameStart", Synth::StartJingle, 1000}, {"Snd_Start", Synth::Go, 400},
      {"Snd_GameWin", Synth::WinJingle, 1500}, {"Snd_WinScore", Synth::Coins, 500},
      {"Snd_Cai", Synth::Cheer, 800},
  };
  return sounds;
}

}  // namespace skin
