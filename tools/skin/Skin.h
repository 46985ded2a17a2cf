// Our own skin, drawn and synthesised at build time: every image, sound, text resource and file
// the program asks for, under the names and in the packs and folders it loads them from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/skin/Canvas.h"

namespace skin {

// Pack files, in the skins folder of the program folder.
inline constexpr const char* kFramePack = "frame.kdr";
inline constexpr const char* kCommonPack = "common.kdr";
inline constexpr const char* kChatPack = "聊天框资源包.kdr";
inline constexpr const char* kFacePack = "kdface_zizi.kdr";
inline constexpr const char* kFacesPack = "kdfaces_zizi.kdr";
inline constexpr const char* kMasterPack = "cardmaster.kdr";
inline constexpr const char* kReplayPack = "replay.kdr";
inline constexpr const char* kSkinFolder = "skins";

enum class Art {
  CardFaces,   // 54 frames by card id mod 54
  CardBack,
  Button,      // 4 frames: normal, hover, pressed, disabled; text = label or "@symbol"
  Strip,       // image font: one frame per character of text ('|' separates tokens when present)
  Glyph,       // one word or character
  Panel,       // light panel; text = "title|x:y:label|..."
  Banner,      // dark rounded board with a caption; animated when it has several frames
  Felt,        // opaque tiling table cloth
  Halo,
  Corner,      // style 0..3: LT, RT, LB, RB
  Chrome,      // dark frame edge (gradient along the short side)
  Ornament,    // gold flourish for the top edge
  NineGrid,    // style = top border height
  Bubbles,
  Portrait,    // style = character id
  Face,        // style = face index
  Track,       // scroll track; style 0 vertical, 1 horizontal
  Thumb,       // scroll thumb, 3 frames
  Grip,
  CheckBox,
  Rows,        // list rows / bar pieces, one colour per frame
  PlayerPlate, // 4 frames: plain, hover, team, team + hover
  Badge,       // round badge per token of text
  Stamp,       // seal-like mark per token of text
  Icon,        // small round icon with one character
  Bomb,
  Qr,
  Progress,
  Separator,
  InputBox,    // chat and input backgrounds (uniform middle column); style picks the piece
  Fill,        // a flat colour
};

struct ImageSpec {
  std::string name;  // resource title (GBK)
  std::string pack;  // pack file name (GBK)
  int width = 0;     // of one frame
  int height = 0;
  int frames = 1;
  Art art = Art::Fill;
  std::string text;  // label, glyph list or caption (GBK)
  Argb colour = 0;   // main colour; 0 = the art's own
  int delay = 0;     // ms per frame; 0 = no frame durations
  int style = 0;
  bool pairTrailer = false;  // stretch offsets (-3, -3) for three-slice drawing
  int clearTop = 0;          // banners: rows left clear above the board (something the program puts there)
};

enum class Synth {
  Tick, Click, Chime, Ding, Gong, Whistle, Ahoo, SeatChime, Tap, Riffle, Flick, Knock, Slap,
  Blast, BigBlast, StartJingle, Go, WinJingle, Coins, Cheer,
};

struct SoundSpec {
  std::string name;  // resource title
  Synth synth;
  int milliseconds;
};

// The one inventory: the generator draws it and the tests check the output against it.
const std::vector<ImageSpec>& Images();
const std::vector<SoundSpec>& Sounds();
// The faces of the picker, in index order (each exactly two GBK characters).
const std::vector<std::string>& FaceNames();
// File name of the background music inside the common pack.
inline constexpr const char* kMusicFile = "default.mid";
// Text resource of the face index, in the faces pack.
inline constexpr const char* kFaceIndexFile = "表情索引.txt";

// Drawing and encoding of single items.
std::vector<Canvas> DrawImage(const ImageSpec& item);
// A pps block of the frames (32-bit with alpha, frame delays and stretch offsets as the catalog lists them).
std::string EncodeImage(const ImageSpec& item, const std::vector<Canvas>& frames);
std::vector<std::int16_t> SynthesizeSound(const SoundSpec& item, int frequency);
std::string MakeMusic();
std::string FaceIndexText();
std::string SkinIni();
std::string EncodeBmp24(const Canvas& canvas);
std::string EncodePng(const Canvas& canvas);
Canvas DrawAdvertBack();
Canvas DrawWaitDialogBack();

// A file of the program folder: `path` is GBK and relative ("skins/common.kdr").
struct SkinFile {
  std::string path;
  std::string bytes;
};
// Everything, drawn on up to `threads` threads.
std::vector<SkinFile> BuildSkin(int threads);
// Writes the files under `programFolder` (GBK); false at the first file that cannot be written.
bool WriteSkin(const std::vector<SkinFile>& files, const std::string& programFolder);

// A contact sheet of the card faces, backs and buttons for looking at the art.
Canvas ContactSheet();

}  // namespace skin
