// Face names to font files through fontconfig, with our own aliases for the Windows face names
// the program uses. The rules live in this file and go into a configuration of our own, so
// nothing on the system is changed.
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/font/Font.h"

namespace plat {
namespace {

// Song faces first for the Song names, Hei faces for the Hei names. WenQuanYi Zen Hei Sharp and
// AR PL UMing carry bitmap strikes for 11 to 16 px, which keeps small text crisp.
constexpr char8_t kAliases[] =
    u8R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <!-- fontconfig runs each rule once, in this order: a name that points at another name comes
       before the rule of the name it points at. -->
  <alias binding="strong"><family>楷体_GB2312</family><prefer><family>楷体</family></prefer></alias>
  <alias binding="strong"><family>KaiTi</family><prefer><family>楷体</family></prefer></alias>
  <alias binding="strong"><family>楷体</family>
    <prefer><family>AR PL UKai CN</family><family>宋体</family></prefer></alias>
  <alias binding="strong"><family>新宋体</family><prefer><family>宋体</family></prefer></alias>
  <alias binding="strong"><family>SimSun</family><prefer><family>宋体</family></prefer></alias>
  <alias binding="strong"><family>NSimSun</family><prefer><family>宋体</family></prefer></alias>
  <alias binding="strong"><family>仿宋</family><prefer><family>宋体</family></prefer></alias>
  <alias binding="strong"><family>宋体</family>
    <prefer><family>AR PL UMing CN</family><family>AR PL SungtiL GB</family>
      <family>Noto Serif CJK SC</family><family>WenQuanYi Zen Hei Sharp</family></prefer></alias>
  <alias binding="strong"><family>微软雅黑</family><prefer><family>幼圆</family></prefer></alias>
  <alias binding="strong"><family>Microsoft YaHei</family><prefer><family>幼圆</family></prefer></alias>
  <alias binding="strong"><family>YouYuan</family><prefer><family>幼圆</family></prefer></alias>
  <alias binding="strong"><family>幼圆</family>
    <prefer><family>WenQuanYi Micro Hei</family><family>WenQuanYi Zen Hei</family>
      <family>黑体</family></prefer></alias>
  <alias binding="strong"><family>SimHei</family><prefer><family>黑体</family></prefer></alias>
  <alias binding="strong"><family>黑体</family>
    <prefer><family>WenQuanYi Zen Hei Sharp</family><family>WenQuanYi Zen Hei</family>
      <family>WenQuanYi Micro Hei</family><family>Noto Sans CJK SC</family>
      <family>Droid Sans Fallback</family></prefer></alias>
</fontconfig>
)";

// "宋体" in GBK.
constexpr char kDefaultFace[] = "\xCB\xCE\xCC\xE5";

// The character set belongs to the pattern, so it is read and not freed. A font that lists no
// character set counts as having no ideographs.
bool HasIdeographs(FcPattern* font) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return false;
  // 中, 宋 and 国: a face with these covers the common GB2312 ideographs.
  return FcCharSetHasChar(chars, 0x4E2D) && FcCharSetHasChar(chars, 0x5B8B) &&
         FcCharSetHasChar(chars, 0x56FD);
}

// Copies what the callers need out of a fontconfig pattern. The strings fontconfig hands back
// point into the pattern, and Lookup destroys the set holding it, so they must be copied here.
// Without a file name `found` stays false and Lookup passes over the entry; a missing family,
// weight or slant just keeps its FaceMatch default.
FaceMatch Describe(FcPattern* font) {
  FaceMatch m;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return m;
  m.found = true;
  m.file = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) m.index = index;
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
    m.family = reinterpret_cast<const char*>(family);
  // Fontconfig has its own weight scale: its bold, 200, becomes 700 here. The font providers
  // embolden only when this value is below 600, so an unconverted 200 would make a real bold face
  // bold twice.
  int weight = 0;
  if (FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch)
    m.weight = FcWeightToOpenType(weight);
  // Oblique counts as slanted as well as italic, so the providers do not shear such a face again.
  int slant = 0;
  if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch)
    m.slanted = slant != FC_SLANT_ROMAN;
  m.cjk = HasIdeographs(font);
  return m;
}

class FaceResolver {
 public:
  static FaceResolver& Instance() {
    static FaceResolver resolver;
    return resolver;
  }

  // The lock is held through the lookup, so threads asking for the same face at once cause one
  // search. Failures are remembered too: the log line appears once per key, and a font installed
  // later is not noticed by this process.
  FaceMatch Resolve(std::string_view gbkFace, int weight, bool italic) {
    std::string face(gbkFace.empty() ? std::string_view(kDefaultFace) : gbkFace);
    // Built after the default is filled in, so an empty name and "宋体" share one entry.
    auto key = std::make_tuple(face, weight, italic);
    std::lock_guard<std::mutex> guard(lock_);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    FaceMatch m = Lookup(face, weight, italic);
    if (!m.found)
      Trace("font: no font file found for \"" + face + "\"");
    else if (!m.cjk)
      Trace("font: no Chinese face installed; \"" + face + "\" uses " + m.family);
    cache_.emplace(key, m);
    return m;
  }

 private:
  FaceResolver() {
    // Loads the system's rules without gathering fonts; FcConfigBuildFonts below does that, and
    // FcFontSort needs its list.
    config_ = FcInitLoadConfig();
    if (!config_) config_ = FcConfigCreate();
    if (config_ && !FcConfigParseAndLoadFromMemory(
                       config_, reinterpret_cast<const FcChar8*>(kAliases), FcTrue))
      Trace("font: the face aliases could not be loaded");
    if (config_) FcConfigBuildFonts(config_);
  }
  ~FaceResolver() {
    if (config_) FcConfigDestroy(config_);
  }

  // Runs with lock_ held. Returns an empty match when there is no configuration or no pattern.
  FaceMatch Lookup(const std::string& gbkFace, int weight, bool italic) {
    if (!config_) return {};
    // The alias rules are written in UTF-8, so a GBK name would match none of them.
    std::string utf8 = GbkToUtf8(gbkFace);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    // This comes before the defaults, which fill in only what is still unset. By our rules KaiTi
    // gains 楷体 ahead of it, then AR PL UKai CN and 宋体 ahead of that, and last the Song faces ahead
    // of 宋体.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // The sorted list holds every installed face, best first: the first with ideographs wins, so
    // an unknown or missing face still draws Chinese.
    FcResult result = FcResultNoMatch;
    // FcFalse keeps faces that add no new characters. The entries are the fonts' own patterns, so
    // Describe sees the real weight and slant, not those requested.
    FcFontSet* sorted = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    FaceMatch best;
    if (sorted) {
      for (int i = 0; i < sorted->nfont; ++i) {
        FaceMatch m = Describe(sorted->fonts[i]);
        if (!m.found) continue;
        if (m.cjk) {
          best = m;
          break;
        }
        // Remembers the best-ranked face in case none has ideographs. With Latin A, Latin B and
        // Chinese C in that order C wins; without C the answer is A.
        if (!best.found) best = m;
      }
      FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return best;
  }

  std::mutex lock_;
  FcConfig* config_ = nullptr;
  std::map<std::tuple<std::string, int, bool>, FaceMatch> cache_;
};

}  // namespace

// The cached provider calls this holding its own lock, so nothing under here may call back into
// that provider.
FaceMatch ResolveFace(std::string_view gbkFace, int weight, bool italic) {
  return FaceResolver::Instance().Resolve(gbkFace, weight, italic);
}

}  // namespace plat
