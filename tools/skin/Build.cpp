// Encoding and packing: pps images, WAV sounds, the MIDI tune, text resources, the loose files.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "engine/runtime/ImageRecords.h"
#include "engine/runtime/KdrPack.h"
#include "engine/runtime/PpsImage.h"
#include "platform/audio/WavFile.h"
#include "platform/core/Path.h"
#include "tools/skin/Skin.h"

namespace skin {

namespace {

constexpr int kPpsMethodZlib = 5;
// Used both to synthesize the samples and to label the WAV, so pitch and length stay right only
// while the two uses agree.
constexpr int kSoundRate = 22050;

// Low byte first, as BMP fields need; 54 comes out as 36 00 in hex. Bits above the low 16 are
// dropped.
void Put16(std::string& out, std::uint32_t v) {
  out.push_back(char(v & 255));
  out.push_back(char((v >> 8) & 255));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// High byte first, the order that MIDI and PNG lengths use.
void PutBe32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 255));
}

}  // namespace

// Copies the frames back to back into one pixel block and encodes that. An empty result means
// failure, and BuildSkin then gives up the whole build. Every frame must have exactly the size
// given in the spec.
std::string EncodeImage(const ImageSpec& item, const std::vector<Canvas>& frames) {
  if (frames.empty()) return {};
  const int w = item.width, h = item.height;
  const std::size_t frameBytes = std::size_t(w) * h * 4;
  ImageDesc desc{};
  desc.width = std::uint16_t(w);
  desc.height = std::uint16_t(h);
  desc.frameCount = std::uint16_t(frames.size());
  desc.byteSize = std::uint32_t(frameBytes * frames.size());
  desc.pixels = static_cast<std::uint8_t*>(AllocImageBlock(desc.byteSize));
  desc.colourKey = kNoMatte;
  desc.gridColumns = 1;
  desc.flags = kImgAlpha | kImgTransparent;
  if (!desc.pixels) return {};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Canvas& c = frames[f];
    if (c.Width() != w || c.Height() != h) {
      FreeImageBlock(desc.pixels);
      return {};
    }
    std::uint8_t* out = desc.pixels + f * frameBytes;
    std::memcpy(out, c.Data(), frameBytes);
    // Exact magenta turns transparent wherever the image is drawn onto a canvas: keep it out.
    for (std::size_t i = 0; i < frameBytes; i += 4)
      if (out[i] == 255 && out[i + 1] == 0 && out[i + 2] == 255) out[i + 2] = 254;
  }
  // A single frame or a zero delay gets no duration table; otherwise each frame gets the same
  // delay.
  if (item.delay > 0 && frames.size() > 1) {
    desc.flags |= kImgDurations;
    desc.durations = static_cast<std::uint32_t*>(AllocImageBlock(frames.size() * 4));
    for (std::size_t f = 0; f < frames.size(); ++f) desc.durations[f] = std::uint32_t(item.delay);
  }
  if (item.pairTrailer) {
    desc.flags |= kPpsPairTrailer;
    desc.stretchOffsetX = -3;
    desc.stretchOffsetY = -3;
  }
  std::uint8_t* block = EncodePpsImage(&desc, nullptr, kPpsMethodZlib);
  std::string out;
  if (block) {
    std::uint32_t length = 0;
    // The encoded block carries its own total length as a 32-bit value at byte 24, and that
    // decides how much is copied out. If the encoder returned null, the result stays empty and the
    // cleanup below still runs.
    std::memcpy(&length, block + 24, 4);
    out.assign(reinterpret_cast<const char*>(block), length);
    FreeImageBlock(block);
  }
  ClearImageDesc(&desc);
  return out;
}

// ---- Sounds.
namespace {

// One mono mix buffer that voices are added into, in any order and overlapping freely. Samples
// scales the finished mix, so amplitudes only matter relative to each other. The fixed seed makes
// the noise identical on each run.
struct Synthesizer {
  std::vector<double> buf;
  int rate;
  std::uint32_t seed = 12345;

  // Length is at least 1 ms; 300 ms at 22050 Hz gives 6615 samples.
  Synthesizer(int ms, int frequency) : buf(std::size_t(std::max(1, ms)) * frequency / 1000), rate(frequency) {}

  double Noise() {
    // A linear congruential generator relying on 32-bit wraparound. The low 8 bits, the least
    // random ones, are dropped; the other 24 are scaled to the range from -1 up to just below 1.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) * 2 - 1;
  }
  // A tone with a few harmonics, sliding from f0 to f1, with an attack and an exponential decay.
  void Tone(double start, double dur, double f0, double f1, double amp, double decay, int harmonics = 3) {
    const std::size_t a = std::size_t(start * rate), n = std::size_t(dur * rate);
    double phase = 0;
    // A voice running past the end of the buffer is cut there, so a sound never grows beyond its
    // specified length.
    for (std::size_t i = 0; i < n && a + i < buf.size(); ++i) {
      const double t = double(i) / rate;
      const double f = f0 + (f1 - f0) * (double(i) / n);
      // Phase is accumulated step by step, so a sliding pitch stays continuous; computing it from
      // the current frequency times t would bend the slide.
      phase += 2 * 3.14159265358979 * f / rate;
      double v = 0;
      // Harmonic k is weighted by 1/k², so three harmonics have strengths 1, 1/4 and 1/9.
      for (int k = 1; k <= harmonics; ++k) v += std::sin(phase * k) / (k * k);
      // Three factors: a 4 ms rise from zero, the decay, and a straight fade over the last 10 ms.
      // Starting and ending at zero avoids clicks.
      const double env = std::min(1.0, t / 0.004) * std::exp(-t * decay) * std::min(1.0, (n - i) / (0.01 * rate));
      buf[a + i] += v * amp * env;
    }
  }
  // Filtered noise: `smooth` near 1 is darker.
  void Burst(double start, double dur, double amp, double decay, double smooth) {
    const std::size_t a = std::size_t(start * rate), n = std::size_t(dur * rate);
    double lp = 0;
    for (std::size_t i = 0; i < n && a + i < buf.size(); ++i) {
      const double t = double(i) / rate;
      // One-pole low-pass filter: each output keeps `smooth` of the previous one and takes the
      // rest from new noise.
      lp = lp * smooth + Noise() * (1 - smooth);
      const double env = std::min(1.0, t / 0.002) * std::exp(-t * decay);
      // Heavier smoothing also makes the noise weaker, so it is divided by 1 - smooth, floored at
      // 0.05. At 0.93 the factor is about 4.3, at 0.2 it is 0.375.
      buf[a + i] += lp * amp * env / std::max(0.05, 1 - smooth) * 0.3;
    }
  }
  // Normalised to `level` of full scale.
  std::vector<std::int16_t> Samples(double level) const {
    // The tiny starting peak keeps the division below valid for a silent buffer.
    double peak = 1e-9;
    for (double v : buf) peak = std::max(peak, std::abs(v));
    const double gain = level / peak;
    std::vector<std::int16_t> out(buf.size());
    for (std::size_t i = 0; i < buf.size(); ++i) {
      // The last 5 ms fade out, covering voices that were cut off by the end of the buffer.
      const double fade = std::min(1.0, double(buf.size() - i) / (0.005 * rate));
      // Full scale is 32000 rather than 32767, so a level of 0.85 puts the peak near 27200.
      out[i] = std::int16_t(std::lround(std::clamp(buf[i] * gain * fade, -1.0, 1.0) * 32000));
    }
    return out;
  }
};

// Equal temperament with key 69 at 440 Hz; key 72 gives about 523 Hz.
double Note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

// Each case layers voices with times in seconds, mostly derived from the sound's length. The
// result depends only on the spec and the rate.
std::vector<std::int16_t> SynthesizeSound(const SoundSpec& item, int frequency) {
  Synthesizer s(item.milliseconds, frequency);
  const double len = item.milliseconds / 1000.0;
  switch (item.synth) {
    case Synth::Tick: s.Tone(0, len, 2200, 2000, 0.5, 120, 1); break;
    case Synth::Click: s.Tone(0, len, 1400, 900, 0.6, 70, 2), s.Burst(0, 0.01, 0.4, 400, 0.3); break;
    case Synth::Chime: s.Tone(0, len, Note(76), Note(76), 0.5, 6), s.Tone(0.12, len - 0.12, Note(83), Note(83), 0.5, 6); break;
    case Synth::Ding: s.Tone(0, len, Note(84), Note(84), 0.6, 9, 2); break;
    case Synth::Gong: s.Tone(0, len, 160, 150, 0.7, 4, 5), s.Tone(0, len, 233, 230, 0.3, 5, 2); break;
    case Synth::Whistle: s.Tone(0, len * 0.45, 1200, 2200, 0.5, 2, 1), s.Tone(len * 0.5, len * 0.5, 1400, 2400, 0.5, 3, 1); break;
    case Synth::Ahoo: s.Tone(0, len, 500, 350, 0.6, 3, 4), s.Tone(0, len, 1000, 700, 0.2, 3, 2); break;
    case Synth::SeatChime:
      for (int k = 0; k < 3; ++k) s.Tone(k * 0.12, len - k * 0.12, Note(72 + k * 4), Note(72 + k * 4), 0.4, 7);
      break;
    case Synth::Tap: s.Burst(0, len, 0.8, 90, 0.5), s.Tone(0, len, 900, 700, 0.3, 80, 1); break;
    case Synth::Riffle:
      // Dividing by 11 for ten bursts leaves the last one, at 9/11 of the length, room to ring.
      for (int k = 0; k < 10; ++k) s.Burst(k * len / 11, 0.02, 0.6, 200, 0.4);
      break;
    case Synth::Flick: s.Burst(0, len, 0.7, 60, 0.2); break;
    case Synth::Knock: s.Tone(0, len, 180, 120, 0.8, 35, 3), s.Burst(0, 0.02, 0.5, 300, 0.6); break;
    case Synth::Slap: s.Burst(0, len, 1.0, 30, 0.35), s.Tone(0, len * 0.5, 300, 160, 0.4, 40, 2); break;
    // Decay is divided by the length, so the burst has fallen to exp(-3.5), about 3%, at the end
    // whatever its duration.
    case Synth::Blast: s.Burst(0, len, 1.0, 3.5 / len, 0.93), s.Tone(0, len, 90, 40, 0.6, 3 / len, 3); break;
    case Synth::BigBlast:
      s.Burst(0, 0.9, 1.0, 4, 0.94), s.Tone(0, 0.9, 80, 35, 0.6, 3, 3);
      // Start times here are fixed: the last note runs from 1.06 s to 1.56 s, so a shorter spec
      // cuts the chord off.
      for (int k = 0; k < 4; ++k) s.Tone(0.7 + k * 0.12, 0.8 - k * 0.1, Note(67 + k * 4), Note(67 + k * 4), 0.35, 3);
      break;
    case Synth::StartJingle: {
      const int notes[] = {60, 64, 67, 72};
      for (int k = 0; k < 4; ++k) s.Tone(k * 0.18, len - k * 0.18, Note(notes[k]), Note(notes[k]), 0.45, 4);
      break;
    }
    case Synth::Go: s.Tone(0, 0.12, Note(72), Note(72), 0.5, 8), s.Tone(0.14, len - 0.14, Note(79), Note(79), 0.5, 6); break;
    case Synth::WinJingle: {
      const int notes[] = {67, 72, 76, 79, 84};
      for (int k = 0; k < 5; ++k) s.Tone(k * 0.15, len - k * 0.15, Note(notes[k]), Note(notes[k]), 0.4, 2.5);
      s.Tone(0.75, 0.75, Note(60), Note(60), 0.3, 2);
      break;
    }
    case Synth::Coins:
      for (int k = 0; k < 5; ++k) s.Tone(k * 0.07, 0.2, Note(88 + (k % 2) * 3), Note(88 + (k % 2) * 3), 0.35, 15, 2);
      break;
    case Synth::Cheer:
      s.Burst(0, len, 0.7, 1.5, 0.85);
      for (int k = 0; k < 3; ++k) s.Tone(k * 0.1, len - k * 0.1, Note(76 + k * 3), Note(78 + k * 3), 0.2, 3);
      break;
  }
  // Hover ticks are heard often: quieter than the rest.
  return s.Samples(item.synth == Synth::Tick ? 0.45 : 0.85);
}

// ---- The background tune: a format-0 file of notes, program changes and tempo only.
std::string MakeMusic() {
  constexpr int kTicks = 96;  // per quarter note
  std::string track;
  // Writes a MIDI variable-length number: seven bits per byte, high group first, with the top bit
  // set on all but the last. They are collected low group first and then reversed; 200 becomes 81
  // 48 in hex.
  auto varLen = [&](std::uint32_t v) {
    char bytes[5];
    int n = 0;
    bytes[n++] = char(v & 0x7F);
    while (v >>= 7) bytes[n++] = char((v & 0x7F) | 0x80);
    while (n) track.push_back(bytes[--n]);
  };
  // Holds an absolute tick and the message without its time prefix. The deltas can only be written
  // after sorting, because notes are generated channel by channel.
  struct Event {
    std::uint32_t tick;
    int order;  // note-offs before note-ons at one tick
    std::string bytes;
  };
  std::vector<Event> events;
  auto note = [&](int channel, std::uint32_t tick, std::uint32_t dur, int key, int velocity) {
    events.push_back({tick, 1, {char(0x90 | channel), char(key), char(velocity)}});
    events.push_back({tick + dur, 0, {char(0x80 | channel), char(key), char(0)}});
  };
  // Tempo 100 beats per minute; piano, bass, strings.
  events.push_back({0, -1, {char(0xFF), char(0x51), char(3), char(0x09), char(0x27), char(0xC0)}});
  // Order -1 places the tempo and the program changes ahead of the first notes at tick 0.
  events.push_back({0, -1, {char(0xC0), char(0)}});
  events.push_back({0, -1, {char(0xC1), char(32)}});
  events.push_back({0, -1, {char(0xC2), char(48)}});
  // I - vi - IV - V in C, eight bars a phrase, four phrases: 32 bars, about 77 s.
  const int roots[4] = {60, 57, 53, 55};
  const int minor[4] = {0, 1, 0, 0};
  // A fixed seed gives the same tune on every build. Adding, removing or reordering rnd calls
  // changes all the melody that follows.
  std::uint32_t seed = 2024;
  auto rnd = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int bar = 0; bar < 32; ++bar) {
    // Each chord lasts two bars, so the four-chord cycle fills one eight-bar phrase.
    const int chord = (bar / 2) % 4;
    const int root = roots[chord];
    const int third = root + (minor[chord] ? 3 : 4), fifth = root + 7;
    const std::uint32_t at = std::uint32_t(bar) * 4 * kTicks;
    // Strings hold the chord; the bass walks root and fifth.
    if (bar % 2 == 0) {
      for (int k : {root, third, fifth}) note(2, at, 8 * kTicks - 8, k - 12, 52);
    }
    for (int beat = 0; beat < 4; ++beat)
      note(1, at + beat * kTicks, kTicks - 10, (beat % 2 ? fifth : root) - 24, 80);
    // The melody: chord tones and passing notes in eighths and quarters.
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16};
    std::uint32_t t = 0;
    while (t < 4 * kTicks) {
      const std::uint32_t dur = (rnd() % 3 == 0) ? kTicks : kTicks / 2;
      int key;
      // On the beat the melody takes a chord tone an octave up; between beats it may take any of
      // the scale notes, which need not fit the chord.
      if (t % kTicks == 0) {
        const int tones[3] = {root, third, fifth};
        key = tones[rnd() % 3] + 12;
      } else {
        key = 60 + scale[rnd() % 10];
      }
      // Applies to bars 7, 15, 23 and 31 from the third beat on. The key drawn above is then
      // discarded in favour of the root.
      if (bar % 8 == 7 && t >= 2 * kTicks) {  // phrase ends on a long chord tone
        note(0, at + t, 2 * kTicks - 10, root + 12, 88);
        break;
      }
      note(0, at + t, dur - 8, key, 70 + int(rnd() % 24));
      t += dur;
    }
  }
  // Putting offs before ons at the same tick keeps a repeated key from being silenced by the end
  // of its previous note. Stability keeps the insertion order for full ties.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::uint32_t now = 0;
  for (const Event& e : events) {
    varLen(e.tick - now);
    now = e.tick;
    track += e.bytes;
  }
  varLen(kTicks);
  // The explicit length is needed because the bytes contain a zero, where a plain C string would
  // end.
  track += std::string("\xFF\x2F\x00", 3);

  std::string file = "MThd";
  PutBe32(file, 6);
  file += std::string("\x00\x00\x00\x01", 4);  // format 0, one track
  file.push_back(char(kTicks >> 8));
  file.push_back(char(kTicks & 255));
  file += "MTrk";
  // The chunk length counts only the track data, so the track has to be complete before this is
  // written.
  PutBe32(file, std::uint32_t(track.size()));
  return file + track;
}

std::string FaceIndexText() {
  std::string out;
  const auto& names = FaceNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += "|";
    out += names[i] + "=" + std::to_string(i);
  }
  return out;
}

// The bitmap named at the end must match the file name BuildSkin gives the wait dialog background.
std::string SkinIni() {
  return "[CommColors]\r\n"
         "TitleText=255 255 255\r\n"
         "PlayerViewHeader=255 255 255\r\n"
         "PlayerViewText=0 0 0\r\n"
         "AdvHeader=8 88 53\r\n"
         "AdvText=0 0 0\r\n"
         "AdvBk=225 241 229\r\n"
         "AdvGrid=216 230 217\r\n"
         "WaitBarfg=46 70 26\r\n"
         "WaitBarbg=115 148 66\r\n"
         "\r\n"
         "[BitmapResource]\r\n"
         "CommDlgBK=commdlgbk.bmp\r\n";
}

std::string EncodeBmp24(const Canvas& c) {
  const int w = c.Width(), h = c.Height();
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const int stride = (w * 3 + 3) & ~3;
  const std::uint32_t imageBytes = std::uint32_t(stride) * h;
  std::string out = "BM";
  // Pixels start at byte 54, after a 14-byte file header and a 40-byte info header.
  Put32(out, 54 + imageBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, std::uint32_t(w));
  Put32(out, std::uint32_t(h));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, imageBytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // A positive height in the header means rows are stored bottom first, with each pixel as blue,
  // green, red.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const Argb p = c.At(x, y);
      // Opaque: whatever alpha there is goes over white.
      const Argb q = Mix(Rgb(255, 255, 255), p | 0xFF000000u, (p >> 24) / 255.0);
      out.push_back(char(q & 255));
      out.push_back(char((q >> 8) & 255));
      out.push_back(char((q >> 16) & 255));
    }
    out.append(std::size_t(stride - w * 3), '\0');
  }
  return out;
}

std::string EncodePng(const Canvas& c) {
  const int w = c.Width(), h = c.Height();
  std::string raw;
  raw.reserve(std::size_t(w * 4 + 1) * h);
  for (int y = 0; y < h; ++y) {
    // Each PNG row begins with its filter type; 0 means the bytes are stored unfiltered.
    raw.push_back('\0');
    for (int x = 0; x < w; ++x) {
      const Argb p = c.At(x, y);
      raw.push_back(char((p >> 16) & 255));
      raw.push_back(char((p >> 8) & 255));
      raw.push_back(char(p & 255));
      raw.push_back(char(p >> 24));
    }
  }
  uLongf zlen = compressBound(uLong(raw.size()));
  std::string z(zlen, '\0');
  // zlen goes in as the buffer's capacity and comes back as the real compressed size, hence the
  // resize afterwards.
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), 6) != Z_OK)
    return {};
  z.resize(zlen);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    PutBe32(out, std::uint32_t(data.size()));
    // The CRC covers the type and the data, while the length field counts the data alone.
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string ihdr;
  PutBe32(ihdr, std::uint32_t(w));
  PutBe32(ihdr, std::uint32_t(h));
  // Eight bits per channel, colour type 6 for RGBA, then default compression and filtering and no
  // interlace.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", "");
  return out;
}

// Encodes the images in parallel, then fills the packs on the calling thread in list order, so
// thread timing cannot affect the output. An empty list means failure, which WriteSkin also
// reports as false.
std::vector<SkinFile> BuildSkin(int threads) {
  const auto& images = Images();
  std::vector<std::string> encoded(images.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic counter hands each index to one worker, and each writes only its own element, so
    // no lock is needed. DrawImage and EncodeImage run concurrently and must not share mutable
    // state.
    for (std::size_t i; (i = next.fetch_add(1)) < images.size();) encoded[i] = EncodeImage(images[i], DrawImage(images[i]));
  };
  std::vector<std::thread> pool;
  // The calling thread works too: 4 threads means 3 extra, and 1 or less means none.
  for (int t = 1; t < std::max(1, threads); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  const char* packOrder[] = {kFramePack, kCommonPack, kChatPack, kFacePack, kFacesPack, kMasterPack, kReplayPack};
  std::map<std::string, CLmPackWriter> packs;
  // Indexing creates the pack, so one without entries is still built. Only packs in packOrder are
  // written out, so a new pack must be added to that list.
  for (const char* p : packOrder) packs[p];
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (encoded[i].empty()) return {};
    if (!packs[images[i].pack].Add(images[i].name + ".pps", encoded[i])) return {};
  }
  for (const SoundSpec& s : Sounds()) {
    const auto wav = plat::MakeWav16(SynthesizeSound(s, kSoundRate), 1, kSoundRate);
    if (!packs[kCommonPack].Add(s.name + ".wav", std::string(wav.begin(), wav.end()))) return {};
  }
  if (!packs[kCommonPack].Add(kMusicFile, MakeMusic())) return {};
  if (!packs[kFacesPack].Add(kFaceIndexFile, FaceIndexText())) return {};

  std::vector<SkinFile> files;
  const std::string folder = std::string(kSkinFolder) + "/";
  for (const char* p : packOrder) files.push_back({folder + p, packs[p].Build()});
  files.push_back({folder + "advertback.bmp", EncodeBmp24(DrawAdvertBack())});
  files.push_back({folder + "commdlgbk.bmp", EncodeBmp24(DrawWaitDialogBack())});
  files.push_back({folder + "skin.ini", SkinIni()});
  return files;
}

// Stops at the first failure; files written before it stay in place.
bool WriteSkin(const std::vector<SkinFile>& files, const std::string& programFolder) {
  if (files.empty()) return false;
  for (const SkinFile& f : files) {
    const std::string path = plat::PathJoin(programFolder, f.path);
    if (!plat::CreateFolderChain(plat::FolderOf(path))) return false;
    // Unchanged files are left alone, so their times do not move.
    if (auto old = plat::ReadWholeFile(path); old && *old == f.bytes) continue;
    if (!plat::WriteWholeFile(path, f.bytes)) return false;
  }
  return true;
}

Canvas ContactSheet() {
  const int cw = 71, ch = 96, gap = 4;
  std::vector<const ImageSpec*> buttons;
  for (const ImageSpec& s : Images())
    if (s.art == Art::Button && s.frames == 4) buttons.push_back(&s);
  const int width = 13 * (cw + gap) + gap + 2 * (50 + gap) + 20;
  // Cards: 5 rows of 71x96 faces; then the four backs and two 50x68 rows, then buttons in rows.
  int y = gap;
  // Everything is placed first and drawn at the end, because the sheet's height is known only
  // after the last row.
  std::vector<std::pair<std::pair<int, int>, Canvas>> items;
  auto add = [&](const Canvas& c, int x, int yy) { items.push_back({{x, yy}, c}); };
  // Gives an empty list for an unknown name. The results are indexed directly below, so the names
  // used there must exist in Images().
  auto frames = [](const std::string& name) {
    for (const ImageSpec& s : Images())
      if (s.name == name) return DrawImage(s);
    return std::vector<Canvas>{};
  };
  const auto faces = frames("牌正面71x96");
  const auto small = frames("牌正面50x68");
  // Thirteen per row puts cards 52 and 53 alone in the fifth row; the backs start beside them, at
  // the third column.
  for (int id = 0; id < 54; ++id) add(faces[id], gap + (id % 13) * (cw + gap), y + (id / 13) * (ch + gap));
  int x = gap + 2 * (cw + gap);
  for (const char* back : {"牌背面50x68", "牌背面71x96", "牌背面82x110", "牌背面98x132"}) {
    const auto b = frames(back);
    add(b[0], x, y + 4 * (ch + gap));
    x += b[0].Width() + gap;
  }
  // The fifth row is as tall as the largest back, 132 pixels, not a 96-pixel card.
  y += 4 * (ch + gap) + 132 + 2 * gap;
  for (int id = 0; id < 54; ++id) add(small[id], gap + (id % 18) * (50 + gap), y + (id / 18) * (68 + gap));
  y += 3 * (68 + gap) + gap;
  x = gap;
  int rowH = 0;
  for (const ImageSpec* b : buttons) {
    const int bw = 4 * (b->width + 2) + 8;
    // Wraps before a button whose four frames would not fit. rowH tracks the tallest button in the
    // current row and restarts with each new one.
    if (x + bw > width) x = gap, y += rowH + gap, rowH = 0;
    const auto frames = DrawImage(*b);
    for (int f = 0; f < 4; ++f) add(frames[f], x + f * (b->width + 2), y);
    x += bw;
    rowH = std::max(rowH, b->height);
  }
  y += rowH + gap;
  // The face thumbnails.
  x = gap;
  for (const std::string& face : FaceNames()) {
    const auto f = frames("kdfs" + face);
    if (x + 34 > width) x = gap, y += 34;
    add(f[0], x, y);
    x += 34;
  }
  y += 34 + gap;
  Canvas sheet(width, y, Rgb(30, 110, 66));
  for (auto& [pos, c] : items) sheet.Draw(c, pos.first, pos.second);
  return sheet;
}

}  // namespace skin
