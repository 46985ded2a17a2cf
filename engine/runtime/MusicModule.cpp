// MusicModule. Sections: module slots; playing; stopping and unloading; the update.
#include "engine/runtime/MusicModule.h"

#include <new>
#include <string>

#include "engine/runtime/LmUtil.h"
#include "engine/runtime/ResourceModule.h"
#include "platform/core/Log.h"

namespace {
constexpr int kFrequency = 44100;
// Title and extension are built in 260-byte buffers.
constexpr std::size_t kMaxTitle = 254;
}  // namespace

// ---- Module slots -------------------------------------------------------------------------------

MusicModule::MusicModule(std::unique_ptr<plat::AudioMixer> mixer, std::unique_ptr<plat::MidiStreamDevice> midi)
    : mixer_(mixer ? std::move(mixer) : std::make_unique<plat::AudioMixer>(plat::CreateSdlAudioOutput())),
      device_(std::move(midi)) {
  pool_.Init(sizeof(SoundPlay), 32);
}

MusicModule::~MusicModule() {
  DeleteMidi();
  pool_.Destroy();  // the records still listed go with their blocks
  playing_ = nullptr;
  FreeSounds();
}

int MusicModule::Init() {
  resources_ = dynamic_cast<ResourceModule*>(GetModule(kLmResourceModuleId));
  if (!resources_) return 0;
  // No audio device: the module is not loaded and the engine runs without sound.
  if (!mixer_->Init(kFrequency)) return 0;
  library_ = true;
  mixer_->Start();
  volume_ = mixer_->GetVolume();
  SetInterval(kUpdateMs);
  if (!device_) device_ = plat::CreateSynthMidiDevice(*mixer_);
  return 1;
}

void MusicModule::Uninit() {
  if (midi_) midi_->Stop(0);  // its device renders into the mixer about to close
  mixer_->Stop();
  mixer_->Free();
  FreeSounds();
  library_ = false;
}

void MusicModule::SetVolume(float volume) {
  volume_ = volume;
  if (library_) mixer_->SetVolume(volume);
}

float MusicModule::GetVolume() {
  if (library_) volume_ = mixer_->GetVolume();
  return volume_;
}

std::size_t MusicModule::PlayingCount() const {
  std::size_t n = 0;
  for (SoundPlay* p = playing_; p; p = p->next) ++n;
  return n;
}

// ---- Playing ------------------------------------------------------------------------------------

ResourceKey MusicModule::SoundKey(std::string_view name, bool& ok) {
  const std::string title = GetFileTitle(name);
  ok = title.size() < kMaxTitle;
  return ok ? MakeResourceKey(title + ".sound") : ResourceKey{};
}

std::uint32_t MusicModule::PlayByName(std::string_view name, int plays, const EngineMessage* notify) {
  if (disabled_ || !library_) return 0;
  bool ok = false;
  const ResourceKey key = SoundKey(name, ok);
  return ok ? Play(key, plays, notify) : 0;
}

std::uint32_t MusicModule::Play(ResourceKey key, int plays, const EngineMessage* notify) {
  if (!library_) return 0;
  auto it = sounds_.find(key);
  if (it != sounds_.end()) return PlayChannel(it->second.channel, plays, notify);
  std::uint32_t channel = 0;
  if (!LoadSound(key, channel)) return 0;
  if (channel == 0) {
    PlayMidi(plays, notify);
    return 0;
  }
  return PlayChannel(channel, plays, notify);
}

int MusicModule::LoadSound(ResourceKey key, std::uint32_t& channel) {
  if (!resources_ || !resources_->Exists(key)) return 0;
  ResourceRecord* record = resources_->GetData(key);
  if (!record || !record->data) return 0;
  if (record->typeHash == TypeHash(".mid") || record->typeHash == TypeHash(".midi")) {
    if (!device_) return 0;  // no synthesizer: MIDI songs stay silent
    EndRecords(0);
    DeleteMidi();
    auto* player = new CLmMidiPlayer(device_.get());
    if (!player->Load(record->data, record->length, nullptr)) {
      // Refused: the resource keeps its bytes.
      plat::Trace("MusicModule: a MIDI song that cannot be played was refused");
      delete player;
      return 0;
    }
    record->data = nullptr;  // the player owns them now
    midi_ = player;
    midiKey_ = key;
    channel = 0;
    return 1;
  }
  const plat::AudioStream stream = mixer_->CreateStreamFromMemory(record->data, record->length);
  if (stream == 0) {
    // Not stored: channel 0 would be taken for the MIDI player by every later operation.
    plat::Trace("MusicModule: a sound that cannot be decoded was not loaded");
    record->FreeData();
    return 0;
  }
  sounds_[key] = Sound{stream, record->data};
  record->data = nullptr;  // the module owns the bytes now
  channel = stream;
  return 1;
}

void MusicModule::Append(SoundPlay* play) {
  SoundPlay** link = &playing_;
  while (*link) link = &(*link)->next;
  *link = play;
}

std::uint32_t MusicModule::PlayChannel(std::uint32_t channel, int plays, const EngineMessage* notify) {
  mixer_->Play(channel, false);
  void* memory = pool_.Alloc(sizeof(SoundPlay));
  if (!memory) return channel;
  auto* play = new (memory) SoundPlay;
  play->channel = channel;
  play->playsLeft = plays;
  if (notify) play->notify = *notify;
  Append(play);
  return channel;
}

int MusicModule::PlayMidi(int plays, const EngineMessage* notify) {
  if (!midi_) return 0;
  midi_->Play(0);
  void* memory = pool_.Alloc(sizeof(SoundPlay));
  if (!memory) return 1;
  auto* play = new (memory) SoundPlay;
  play->channel = 0;
  play->playsLeft = plays;
  if (notify) play->notify = *notify;
  Append(play);
  return 1;
}

void MusicModule::OnSoundEnded(const EngineMessage* notify) {
  if (!notify || notify->code == 0) return;
  // ObjectModule delivers the copy and frees it.
  PostModuleMessage(kLmObjectModuleId, kLmObjDeliverMessage, reinterpret_cast<LmParam>(new EngineMessage(*notify)), 0);
}

void MusicModule::Pause(std::uint32_t channel) {
  if (channel == 0) {
    if (midi_) midi_->Pause();
    return;
  }
  mixer_->Pause(channel);
}

void MusicModule::Resume(std::uint32_t channel, int restart) {
  if (channel == 0) {
    if (midi_) midi_->Play(0);
    return;
  }
  mixer_->Play(channel, restart != 0);
}

int MusicModule::IsActive(std::uint32_t channel) {
  if (channel == 0) return midi_ && midi_->IsPlaying() ? 1 : 0;
  return mixer_->IsActive(channel) != plat::AudioActivity::Stopped ? 1 : 0;
}

// ---- Stopping and unloading ---------------------------------------------------------------------

void MusicModule::Stop(std::uint32_t channel) {
  if (channel == 0) {
    // The record stays and ends through Update.
    if (midi_) midi_->Stop(1);
    return;
  }
  for (SoundPlay** link = &playing_; *link; link = &(*link)->next) {
    SoundPlay* play = *link;
    if (play->channel != channel) continue;
    *link = play->next;
    OnSoundEnded(&play->notify);
    play->~SoundPlay();
    pool_.Free(play);
    break;
  }
  mixer_->StopChannel(channel);
}

void MusicModule::StopAll() {
  while (SoundPlay* play = playing_) {
    if (play->channel == 0) {
      if (midi_) midi_->Stop(1);
    } else {
      mixer_->StopChannel(play->channel);
    }
    playing_ = play->next;
    OnSoundEnded(&play->notify);
    play->~SoundPlay();
    pool_.Free(play);
  }
}

void MusicModule::EndRecords(std::uint32_t channel) {
  SoundPlay** link = &playing_;
  while (*link) {
    SoundPlay* play = *link;
    if (play->channel != channel) {
      link = &play->next;
      continue;
    }
    *link = play->next;
    OnSoundEnded(&play->notify);
    play->~SoundPlay();
    pool_.Free(play);
  }
}

void MusicModule::Unload(std::string_view name) {
  if (!library_ || disabled_) return;
  bool ok = false;
  const ResourceKey key = SoundKey(name, ok);
  if (!ok) return;
  auto it = sounds_.find(key);
  if (it != sounds_.end()) {
    // Its plays end now: nothing may go on using the freed stream.
    EndRecords(it->second.channel);
    mixer_->FreeStream(it->second.channel);
    delete[] it->second.data;
    sounds_.erase(it);
    return;
  }
  // Only the song's own name unloads the MIDI song.
  if (midi_ && key == midiKey_) {
    EndRecords(0);
    DeleteMidi();
  }
}

void MusicModule::DeleteMidi() {
  delete midi_;
  midi_ = nullptr;
  midiKey_ = ResourceKey{};
}

void MusicModule::FreeSounds() {
  for (auto& [key, sound] : sounds_) delete[] sound.data;
  sounds_.clear();
}

// ---- The update ---------------------------------------------------------------------------------

void MusicModule::Update() {
  // A song end seen on the device thread is finished here, on this thread.
  if (midi_) midi_->ServiceSongEnd();
  SoundPlay** link = &playing_;
  while (*link) {
    SoundPlay* play = *link;
    if (IsActive(play->channel)) {
      link = &play->next;
      continue;
    }
    // A record that started with 0 plays or less repeats without end.
    if (play->playsLeft > 0 && --play->playsLeft == 0) {
      *link = play->next;
      OnSoundEnded(&play->notify);
      play->~SoundPlay();
      pool_.Free(play);
      continue;
    }
    Resume(play->channel, 1);
    link = &play->next;
  }
}
