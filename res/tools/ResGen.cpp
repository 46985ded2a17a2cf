// Makes the program's own sounds and icon and writes them as a C++ source of byte arrays.
// Usage: zelk_res_gen <output.cpp>. The output depends only on this program.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr double kPi = 3.14159265358979323846;

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// One sound: its format, its whole file size, and its signal per channel at time t (seconds) and
// sample index, in -1..1.
struct Sound {
  int id;
  int channels;
  std::uint32_t rate;
  int bits;
  std::uint32_t fileBytes;
  std::function<double(int channel, double t, double length)> signal;
};

// Soft start and end, so that no sound begins or stops with a click.
double Edges(double t, double length) {
  const double in = std::min(1.0, t / 0.003), out = std::min(1.0, (length - t) / 0.004);
  return std::max(0.0, std::min(in, out));
}

Bytes MakeWav(const Sound& s) {
  const std::uint32_t block = static_cast<std::uint32_t>(s.channels * s.bits / 8);
  const std::uint32_t dataBytes = (s.fileBytes - 44) / block * block;
  const std::uint32_t frames = dataBytes / block;
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, static_cast<unsigned>(s.channels));
  Put32(b, s.rate);
  Put32(b, s.rate * block);
  Put16(b, block);
  Put16(b, static_cast<unsigned>(s.bits));
  PutTag(b, "data");
  Put32(b, dataBytes);
  const double length = double(frames) / s.rate;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / s.rate;
    for (int c = 0; c < s.channels; ++c) {
      const double v = std::clamp(s.signal(c, t, length) * Edges(t, length), -1.0, 1.0);
      if (s.bits == 8) {
        b.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 120)));
      } else {
        Put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 30000))));
      }
    }
  }
  return b;
}

// A tone whose frequency glides from f0 to f1 over the sound, integrated so the glide is smooth.
double Glide(double t, double length, double f0, double f1) {
  const double k = (f1 - f0) / length;
  return std::sin(2 * kPi * (f0 * t + 0.5 * k * t * t));
}

std::vector<Sound> Sounds() {
  return {
      // A short click.
      {29010, 1, 22050, 8, 3446,
       [](int, double t, double) {
         return std::exp(-t * 30) * (0.8 * std::sin(2 * kPi * 1500 * t) + 0.2 * std::sin(2 * kPi * 3000 * t));
       }},
      // A blip, a fifth apart on the two sides.
      {29011, 2, 22050, 16, 5192,
       [](int c, double t, double) { return std::exp(-t * 40) * std::sin(2 * kPi * (c == 0 ? 880 : 1320) * t); }},
      // A falling sweep.
      {29012, 1, 19886, 8, 8408,
       [](int, double t, double length) { return 0.9 * std::exp(-t * 4) * Glide(t, length, 1200, 400); }},
      // A dry tick.
      {29013, 1, 11025, 8, 1758,
       [](int, double t, double) {
         const double s = std::sin(2 * kPi * 700 * t);
         return std::exp(-t * 45) * (s >= 0 ? 0.7 : -0.7);
       }},
      // Two chime notes.
      {29014, 1, 22050, 16, 29810,
       [](int, double t, double length) {
         const double half = length / 2, u = t - half;
         const double first = std::exp(-t * 6) * (std::sin(2 * kPi * 660 * t) + 0.3 * std::sin(2 * kPi * 1320 * t));
         const double second = u < 0 ? 0.0
                                      : std::min(1.0, u / 0.003) * std::exp(-u * 6) *
                                            (std::sin(2 * kPi * 990 * u) + 0.3 * std::sin(2 * kPi * 1980 * u));
         return 0.45 * (first + second);
       }},
      // A rising pop.
      {29015, 1, 22050, 8, 4896,
       [](int, double t, double length) { return 0.9 * std::exp(-t * 12) * Glide(t, length, 300, 900); }},
  };
}

// The game's emblem: a white card with a red diamond, on a transparent ground.
std::uint32_t Emblem(int x, int y, int size) {
  const double s = size, px = x + 0.5, py = y + 0.5;
  const double left = s * 0.15, right = s * 0.85, top = s * 0.04, bottom = s * 0.96, r = s * 0.14;
  const double cx = std::clamp(px, left + r, right - r), cy = std::clamp(py, top + r, bottom - r);
  const double d = std::hypot(px - cx, py - cy);
  if (px < left || px > right || py < top || py > bottom || d > r) return 0;
  const bool edge = px < left + 1 || px > right - 1 || py < top + 1 || py > bottom - 1 || d > r - 1;
  if (edge) return 0xFF802020;
  const double dx = std::abs(px - s / 2) / (s * 0.22), dy = std::abs(py - s / 2) / (s * 0.32);
  if (dx + dy <= 1) return 0xFFD02020;
  return 0xFFFFFFFF;
}

// A 32-bit icon image: the header, the colour rows and the mask rows, bottom-up.
Bytes IconImage(int size) {
  Bytes b;
  const int maskRow = ((size + 31) / 32) * 4;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(size));
  Put32(b, static_cast<std::uint32_t>(size * 2));
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(size * size * 4 + maskRow * size));
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) Put32(b, Emblem(x, y, size));
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(static_cast<std::size_t>(maskRow), 0);
    for (int x = 0; x < size; ++x)
      if ((Emblem(x, y, size) >> 24) == 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Bytes MakeIcon() {
  const int sizes[] = {32, 16};
  std::vector<Bytes> images;
  for (int size : sizes) images.push_back(IconImage(size));
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 2);
  std::uint32_t offset = 6 + 16 * 2;
  for (std::size_t i = 0; i < images.size(); ++i) {
    b.push_back(static_cast<std::uint8_t>(sizes[i]));
    b.push_back(static_cast<std::uint8_t>(sizes[i]));
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, static_cast<std::uint32_t>(images[i].size()));
    Put32(b, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) b.insert(b.end(), image.begin(), image.end());
  return b;
}

void WriteArray(std::FILE* out, const std::string& name, const Bytes& bytes) {
  std::fprintf(out, "alignas(4) const std::uint8_t %s[] = {", name.c_str());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
  std::fprintf(out, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1], temp = path + ".tmp";
  std::FILE* out = std::fopen(temp.c_str(), "w");
  if (!out) {
    std::perror(temp.c_str());
    return 1;
  }
  std::fprintf(out, "// Made by zelk_res_gen; do not edit.\n#include \"res/Resources.h\"\n\nnamespace zres {\nnamespace {\n\n");
  const std::vector<Sound> sounds = Sounds();
  std::vector<std::size_t> sizes;
  for (const Sound& s : sounds) {
    const Bytes wav = MakeWav(s);
    sizes.push_back(wav.size());
    WriteArray(out, "kSound" + std::to_string(s.id), wav);
  }
  const Bytes icon = MakeIcon();
  WriteArray(out, "kIcon", icon);
  std::fprintf(out, "\n}  // namespace\n\nextern const ResBlob kResources[] = {\n");
  std::fprintf(out, "    {kWindowIcon, \"icon\", kIcon, %zu},\n", icon.size());
  for (std::size_t i = 0; i < sounds.size(); ++i)
    std::fprintf(out, "    {%d, \"sound\", kSound%d, %zu},\n", sounds[i].id, sounds[i].id, sizes[i]);
  std::fprintf(out, "};\nextern const std::size_t kResourceCount = %zu;\n\n}  // namespace zres\n", sounds.size() + 1);
  const bool written = std::fclose(out) == 0;
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
