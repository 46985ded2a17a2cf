// MusicModule (1004): plays the sound resources by name a given number of times and tells the
// caller when a sound has finished. Sampled sounds are mixer streams, created on first play and
// kept until unloaded; the one MIDI song goes through CLmMidiPlayer and is channel 0 in every
// channel operation. A finished or stopped sound posts the caller's message to ObjectModule.
//
// Sections of MusicModule.cpp: module slots; playing; stopping and unloading; the update.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "engine/runtime/EngineMessage.h"
#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/LmHash.h"
#include "engine/runtime/LmMidiPlayer.h"
#include "engine/runtime/LmModule.h"
#include "platform/audio/AudioMixer.h"
#include "platform/midi/MidiStream.h"

class ResourceModule;

// ObjectModule code: param1 a heap EngineMessage to deliver (and free).
inline constexpr int kLmObjDeliverMessage = 1019;

struct SoundPlay {
  std::uint32_t channel = 0;  // 0: the MIDI player
  std::int32_t playsLeft = 0;  // counting the current play; 0 or less at the start: without end
  EngineMessage notify;        // code 0: none
  SoundPlay* next = nullptr;
};

class MusicModule : public CLmModule {
 public:
  static constexpr int kUpdateMs = 100;

  // Null back ends are the real ones: the SDL mixer, and the synthesizer device made on it.
  explicit MusicModule(std::unique_ptr<plat::AudioMixer> mixer = nullptr,
                       std::unique_ptr<plat::MidiStreamDevice> midi = nullptr);

  // Virtual operations, in slot order.
  ~MusicModule() override;
  int Init() override;
  void Uninit() override;
  void Update() override;
  int GetId() override { return kLmMusicModuleId; }
  const char* GetName() override { return "MusicModule"; }
  int OnModuleMessage(int, LmParam, LmParam) override { return 1; }
  std::uint32_t GetQueueLimit() override { return 8096; }
  virtual void SetDisabled(int flag) { disabled_ = flag; }
  virtual std::uint32_t Play(ResourceKey key, int plays, const EngineMessage* notify);
  virtual std::uint32_t PlayByName(std::string_view name, int plays, const EngineMessage* notify);
  virtual void SetVolume(float volume);
  virtual float GetVolume();
  virtual void Unload(std::string_view name);
  virtual void Pause(std::uint32_t channel);
  virtual void Stop(std::uint32_t channel);
  virtual void Resume(std::uint32_t channel, int restart);
  virtual void StopAll();
  virtual int IsActive(std::uint32_t channel);
  virtual int LoadSound(ResourceKey key, std::uint32_t& channel);
  virtual std::uint32_t PlayChannel(std::uint32_t channel, int plays, const EngineMessage* notify);
  virtual int PlayMidi(int plays, const EngineMessage* notify);
  virtual void OnSoundEnded(const EngineMessage* notify);

  // What is playing now, for tests and the details overlay.
  std::size_t PlayingCount() const;
  std::size_t SoundCount() const { return sounds_.size(); }
  CLmMidiPlayer* MidiPlayer() const { return midi_; }
  plat::AudioMixer* Mixer() const { return mixer_.get(); }
  bool HasLibrary() const { return library_; }

 private:
  struct Sound {
    std::uint32_t channel = 0;
    std::uint8_t* data = nullptr;  // the resource's bytes the stream was made from (new[])
  };
  static ResourceKey SoundKey(std::string_view name, bool& ok);
  void Append(SoundPlay* play);
  // Ends every record of `channel` (posting its notify) and returns them to the pool.
  void EndRecords(std::uint32_t channel);
  void DeleteMidi();
  void FreeSounds();

  int disabled_ = 0;
  float volume_ = 1.0f;
  bool library_ = false;  // the mixer is open
  SoundPlay* playing_ = nullptr;
  CLmBlockPool pool_;
  ResourceModule* resources_ = nullptr;
  std::map<ResourceKey, Sound, ResourceKeyLess> sounds_;
  std::unique_ptr<plat::AudioMixer> mixer_;
  std::unique_ptr<plat::MidiStreamDevice> device_;  // outlives the player
  CLmMidiPlayer* midi_ = nullptr;
  ResourceKey midiKey_;
};
