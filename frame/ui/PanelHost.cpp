/*
 * Gives the side panel's parts some common helpers: a host that does nothing, a factory for
 * skinned scroll bars and a strict reader for typed amounts. NullPanelHost lets callers hold a
 * host reference without testing for null. The factory looks up its images by names kept in the
 * owner's string properties.
 */
#include "frame/ui/PanelHost.h"

#include <cctype>
#include <cstdint>

#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmSceneObject.h"
#include "frame/ui/SkinScrollBar.h"

bool CPanelHost::SetClipboardText(const std::string& text) {
  CLmRichHost* host = GetLmRichHost();
  return host && host->SetClipboardText(text);
}

CPanelHost& NullPanelHost() {
  // Lists made without a frame: nothing to ask, nowhere to show, no match running.
  class NullHost final : public CPanelHost {
    CGameApp* GetApp() override { return nullptr; }
    CGameConnection* GetConnection() override { return nullptr; }
    void ShowPlayerInfo(int, int) override {}
    std::string GetPortraitImage(int, int) override { return {}; }
    void EchoCallPlayer(const std::uint8_t*) override {}
    void ShowMessageBox(const std::string&, const EngineMessage*, int, int, const std::string&) override {}
    void ShowStatusText(const std::string&, int) override {}
    bool SendTextToHall(const std::string&, int) override { return false; }
    int GetMatchStartValue() override { return 0; }
  };
  // One instance, made on the first call, serves all callers, so NullHost must stay without state.
  static NullHost host;
  return host;
}

CSkinScrollBar* MakeSkinScrollBar(CLmSceneObject* owner, bool vertical, int length) {
  if (!owner) return nullptr;
  const int first = vertical ? 22 : 27;
  const char* names[5] = {};
  for (int i = 0; i < 5; ++i) {
    const char* name = owner->GetStringProperty(first + i);
    // A missing property becomes an empty name, so the lookups below get no null.
    names[i] = name ? name : "";
  }
  const ImageRef track = owner->GetResource(names[0], 0);
  auto* bar = new CSkinScrollBar;
  owner->RegisterObject(bar);
  const int across = vertical ? track.width : track.height;
  if (vertical)
    bar->Create(static_cast<int>(owner->GetId()), across, length, 1, 0);
  else
    bar->Create(static_cast<int>(owner->GetId()), length, across, 0, 0);
  bar->SetTrackImage(track);
  bar->SetThumbImage(owner->GetResource(names[1], 0));
  const ImageRef grip = owner->GetResource(names[2], 0);
  if (grip.image) bar->SetGrip(grip);
  if (vertical) {
    bar->SetUpButton(owner->GetResource(names[3], 0));
    bar->SetDownButton(owner->GetResource(names[4], 0));
  } else {
    bar->SetLeftButton(owner->GetResource(names[3], 0));
    bar->SetRightButton(owner->GetResource(names[4], 0));
  }
  return bar;
}

bool ParseAmount(const std::string& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Tested after each digit, so v stays below 21474836490 and cannot overflow 64 bits.
    // 2147483648 itself must pass here, because with a minus sign it is a valid int.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  // Refuses 2147483648 without a minus sign; on a refusal `value` keeps what the caller had in it.
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}
