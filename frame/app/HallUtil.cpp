/*
 * Finds the hall's installation and the machine id through hwqt.ini, edits configuration text in
 * place, and synthesizes and plays the sounds. Path lookups go through HwqtIniPath, so an override
 * set by SetHwqtIniPath redirects the id, ExePath and the advert file together. Sounds are built
 * in memory on first use; PlaySoundResource turns each into a mixer stream once and reuses it
 * until SetSoundMixer installs another mixer. One mutex guards the path override, another the
 * mixer, its streams and the current stream.
 */
#include "frame/app/HallUtil.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pexlib/PexUtil.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"

namespace frame {

char* TrimSpaces(char* text) {
  if (!text) return text;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  // The tail was cut first, so text made only of blanks is already empty here and start stays 0.
  std::size_t start = 0;
  while (text[start] == ' ') ++start;
  // The count includes the closing zero: for "  ab " n is 4 after the tail cut and start is 2, so
  // 3 bytes move.
  if (start > 0) std::memmove(text, text + start, n - start + 1);
  return text;
}

// The parts point into text, which must outlive them. With maxParts 2, "a|b|c" gives "a" and "b"
// with rest at "c", while "a|b" gives the same parts and a null rest. An empty text counts as one
// empty part. Entries of parts beyond the returned count are not written.
int SplitByBar(char* text, char** parts, int maxParts, char** rest) {
  if (rest) *rest = nullptr;
  if (!text || maxParts <= 0) return 0;
  int n = 0;
  char* p = text;
  while (true) {
    parts[n++] = p;
    char* bar = std::strchr(p, '|');
    if (!bar) return n;
    *bar = '\0';
    p = bar + 1;
    if (n == maxParts) {
      if (rest) *rest = p;
      return n;
    }
  }
}

namespace {

std::mutex g_pathLock;
std::string g_hwqtOverride;

}  // namespace

void SetHwqtIniPath(std::string path) {
  std::lock_guard<std::mutex> lock(g_pathLock);
  g_hwqtOverride = std::move(path);
}

std::string HwqtIniPath() {
  {
    std::lock_guard<std::mutex> lock(g_pathLock);
    // The copy for the caller is made while the lock is still held, so a concurrent SetHwqtIniPath
    // cannot change it halfway.
    if (!g_hwqtOverride.empty()) return g_hwqtOverride;
  }
  // A variable that is set but empty counts as unset, here and in the two lookups below.
  if (const char* env = std::getenv("ZELK_HWQT_INI"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return plat::PathJoin(xdg, "zelk/hwqt.ini");
  if (const char* home = std::getenv("HOME"); home && *home) return plat::PathJoin(home, ".config/zelk/hwqt.ini");
  return "hwqt.ini";
}

void GetMachineUniqueID(char out[32]) {
  std::uint8_t macs[128] = {};
  std::string id;
  if (PexGetEthernetMacAddresses(macs, sizeof macs) > 0) {
    // The whole zeroed array is converted, not only the bytes that were filled in, and the first
    // 31 characters of the hex text are kept.
    PexBytesToHex(macs, sizeof macs, id);
    if (id.size() > 31) id.resize(31);
  } else {
    id = plat::GetProfileString(HwqtIniPath(), "SYSTEM", "UniqueID", "");
    if (id.size() > 31) id.resize(31);
  }
  std::vector<char> buf(id.begin(), id.end());
  buf.push_back('\0');
  id = TrimSpaces(buf.data());
  // Reached from both branches: a stored id that is missing or only blanks leads to a new one,
  // written under the same key that the lookup above reads.
  if (id.empty()) {
    char fresh[32] = {};
    PexMakeRandomId(fresh, sizeof fresh);
    id = fresh;
    const std::string ini = HwqtIniPath();
    plat::CreateFolderChain(plat::FolderOf(ini));
    plat::WriteProfileString(ini, "SYSTEM", "UniqueID", id.c_str());
  }
  // Clearing all 32 bytes first gives the shorter ids a zero tail and guarantees the closing zero
  // at index 31.
  std::memset(out, 0, 32);
  std::memcpy(out, id.data(), std::min<std::size_t>(id.size(), 31));
}

std::string GetHallExePath() {
  std::string path = plat::GetProfileString(HwqtIniPath(), "SYSTEM", "ExePath", "");
  if (path.size() > 259) path.resize(259);
  return path;
}

std::string GetHallRootPath() {
  const std::string exe = GetHallExePath();
  if (exe.empty()) return {};
  const plat::PathParts parts = plat::SplitPath(exe);
  return parts.drive + parts.folder;
}

std::string GetAdvertDomainFile() { return GetHallRootPath() + "Share/advert/domain.dat"; }

std::string GetModuleDir() { return plat::ProgramFolder(); }

// Each title starts at twice the amount of the one before. For 250, k goes to 1 because 250 >= 200
// and stops because 250 < 400, giving the second title. The last of the 19 titles starts at 100 <<
// 18 = 26214400 and has no upper limit.
const char* WealthTitle(int amount) {
  static const char* const kTitles[] = {"临时工", "合同工", "正式工", "副主管", "主管", "副经理", "经理",
                                        "副总经理", "总经理", "副总裁", "总裁", "董事", "副董事长", "董事长",
                                        "富豪", "大富豪", "超级富豪", "超级大富豪", "世界首富"};
  if (amount < 0) return "负债";
  if (amount < 100) return "待业";
  // 100 << k is the lowest amount of title k.
  int k = 0;
  while (k + 1 < static_cast<int>(std::size(kTitles)) && static_cast<std::int64_t>(amount) >= (std::int64_t{100} << (k + 1))) ++k;
  return kTitles[k];
}

char* GetWealthTitle(int amount, char* out, std::size_t outSize) {
  if (!out || outSize == 0) return out;
  const char* title = WealthTitle(amount);
  // One byte is kept back for the closing zero, so a longer title is cut to outSize - 1 bytes.
  const std::size_t n = std::min(std::strlen(title), outSize - 1);
  std::memcpy(out, title, n);
  out[n] = '\0';
  return out;
}

ColorRef ParseRgbText(std::string_view text, ColorRef defaultColor) {
  if (text.empty()) return defaultColor;
  // strtol and strchr need a closing zero, which a string_view does not promise.
  const std::string s(text);
  const char* p = s.c_str();
  long values[3] = {};
  for (int i = 0; i < 3; ++i) {
    while (*p == ' ') ++p;
    values[i] = std::strtol(p, nullptr, 10);
    // The next number begins after the next blank.
    const char* blank = std::strchr(p, ' ');
    // Numbers that are not given stay 0: "255" alone yields 0x000000FF, not the default colour.
    if (!blank) break;
    p = blank;
  }
  // Red lands in the low byte, so "255 128 0" becomes 0x000080FF. Only the low 8 bits of a number
  // count: 300 becomes 44.
  return static_cast<ColorRef>(values[0] & 0xFF) | static_cast<ColorRef>(values[1] & 0xFF) << 8 |
         static_cast<ColorRef>(values[2] & 0xFF) << 16;
}

std::string IntToText(int value) { return std::to_string(value); }

// ---- Sounds -----------------------------------------------------------------------------------

namespace {

struct SoundFormat {
  int channels;
  int frequency;
  int bits;
  // Size of the whole file, header included.
  std::size_t fileBytes;
  double pitch;  // Hz of the synthesized tone
};

constexpr SoundFormat kSounds[kSoundResourceCount] = {
    {1, 22050, 8, 3446, 880.0},  {2, 22050, 16, 5192, 660.0}, {1, 19886, 8, 8408, 440.0},
    {1, 11025, 8, 1758, 1320.0}, {1, 22050, 16, 29810, 330.0}, {1, 22050, 8, 4896, 990.0},
};

// WAV fields are little-endian, so the low byte goes first; Put32 keeps that order by writing its
// low half first.
void Put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A RIFF PCM file of exactly the resource's size: a short tone with a decaying envelope.
std::string MakeSound(const SoundFormat& f) {
  // The header written below takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8
  // for the data chunk's head. The first sound thus has 3446 - 44 = 3402 data bytes.
  const std::size_t dataBytes = f.fileBytes - 44;
  const int blockAlign = f.channels * f.bits / 8;
  std::string s;
  s.reserve(f.fileBytes);
  s += "RIFF";
  // The RIFF size leaves out the eight bytes of the tag and of the size itself.
  Put32(s, static_cast<std::uint32_t>(f.fileBytes - 8));
  s += "WAVEfmt ";
  Put32(s, 16);
  // Format tag 1 is uncompressed PCM.
  Put16(s, 1);
  Put16(s, static_cast<unsigned>(f.channels));
  Put32(s, static_cast<std::uint32_t>(f.frequency));
  Put32(s, static_cast<std::uint32_t>(f.frequency * blockAlign));
  Put16(s, static_cast<unsigned>(blockAlign));
  Put16(s, static_cast<unsigned>(f.bits));
  s += "data";
  Put32(s, static_cast<std::uint32_t>(dataBytes));
  const std::size_t frames = dataBytes / static_cast<std::size_t>(blockAlign);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / f.frequency;
    const double envelope = 1.0 - static_cast<double>(i) / static_cast<double>(frames);
    // A triangle wave: no <cmath> tables needed and still a clear tone.
    const double phase = t * f.pitch - static_cast<double>(static_cast<long>(t * f.pitch));
    // The triangle climbs from -1 at phase 0 to 1 at phase 0.5 and falls back. Half amplitude and
    // the envelope keep the result within -0.5 to 0.5, so the conversions below cannot overflow.
    const double wave = (phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase) * 0.5 * envelope;
    for (int c = 0; c < f.channels; ++c) {
      if (f.bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128; 16-bit ones are signed around 0.
        s.push_back(static_cast<char>(static_cast<std::uint8_t>(128 + static_cast<int>(wave * 127))));
      } else {
        Put16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(wave * 32767)));
      }
    }
  }
  // Fills a rest too short for a whole frame with silence, so the size always equals fileBytes.
  s.resize(f.fileBytes, f.bits == 8 ? static_cast<char>(128) : '\0');
  return s;
}

std::mutex g_soundLock;
plat::AudioMixer* g_mixer = nullptr;
std::unordered_map<int, plat::AudioStream> g_streams;  // per mixer, dropped when it changes
plat::AudioStream g_playing = 0;

}  // namespace

const std::string& SoundResource(int id) {
  static const std::string kNone;
  // Built once, on the first call. The strings live until the program ends, so the returned
  // references and the bytes given to the mixer stay valid.
  static const std::vector<std::string> kFiles = [] {
    std::vector<std::string> files;
    for (const auto& f : kSounds) files.push_back(MakeSound(f));
    return files;
  }();
  if (id < kFirstSoundResource || id >= kFirstSoundResource + kSoundResourceCount) return kNone;
  return kFiles[static_cast<std::size_t>(id - kFirstSoundResource)];
}

void SetSoundMixer(plat::AudioMixer* mixer) {
  std::lock_guard<std::mutex> lock(g_soundLock);
  if (g_mixer && g_mixer != mixer) {
    // Streams are freed through the mixer that made them, so the old mixer must still exist when
    // it is replaced. Passing the current mixer again keeps its streams.
    for (const auto& [id, stream] : g_streams) g_mixer->FreeStream(stream);
  }
  if (g_mixer != mixer) g_streams.clear();
  g_mixer = mixer;
  g_playing = 0;
}

bool PlaySoundResource(int id, unsigned flags) {
  const std::string& wav = SoundResource(id);
  if (wav.empty()) return false;
  plat::AudioMixer* mixer = nullptr;
  plat::AudioStream stream = 0;
  {
    // Held from the lookup to the start of playback, so two callers cannot create the same stream
    // twice or swap the mixer in between.
    std::lock_guard<std::mutex> lock(g_soundLock);
    mixer = g_mixer;
    if (!mixer || !mixer->IsOpen()) return false;
    auto it = g_streams.find(id);
    if (it == g_streams.end()) {
      stream = mixer->CreateStreamFromMemory(wav.data(), wav.size());
      if (stream == 0) return false;
      g_streams[id] = stream;
    } else {
      stream = it->second;
    }
    // A different sound is stopped first; a repeat of the same one goes straight to Play.
    if (g_playing != 0 && g_playing != stream) mixer->StopChannel(g_playing);
    g_playing = stream;
    if (!mixer->Play(stream, true)) return false;
  }
  // The lock is released before waiting, so other callers are not held up. The mixer is still used
  // here and must outlive the wait.
  if ((flags & kSndAsync) == 0) {
    // The length in frames at the mixer's rate bounds the wait (plus a margin for the output).
    const std::size_t frames = mixer->Length(stream);
    // For example, 22050 frames at 44100 Hz give 500 ms plus the 500 ms margin, so the loop ends
    // after about a second even if the stream never reports that it stopped.
    const auto limit = std::chrono::milliseconds(frames * 1000 / static_cast<std::size_t>(mixer->Frequency()) + 500);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (mixer->IsActive(stream) != plat::AudioActivity::Stopped && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

}  // namespace frame
