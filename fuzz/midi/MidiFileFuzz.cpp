// A MIDI file as it may come from a skin pack: loaded, played through the recording device with
// every buffer handed back, volume callbacks raised, looped or played to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/runtime/LmMidiPlayer.h"
#include "platform/midi/RecordingMidiDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  plat::RecordingMidiDevice device;
  {
    CLmMidiPlayer player(&device);
    auto* copy = new std::uint8_t[size + 1];
    if (size) std::memcpy(copy, data, size);
    if (!player.Load(copy, static_cast<std::uint32_t>(size), [](std::uint32_t, LmParam, LmParam) { return true; })) {
      delete[] copy;
      return 0;
    }
    player.Play(size & 1);
    for (int i = 0; i < 256; ++i) {
      device.FirePosition(static_cast<std::uint32_t>(i * 12 % 1024));
      if (!device.CompleteNext()) break;
    }
    player.ServiceSongEnd();
    player.Play(0);
    player.Stop(1);
  }
  return 0;
}
