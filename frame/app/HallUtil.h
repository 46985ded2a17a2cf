// Small helpers the frame and its user interface share: text helpers for configuration values and
// "|"-separated lists, the machine id, the hall's installation paths (found through hwqt.ini), the
// wealth title of a silver amount, skin colours, and the program's six WAV sounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {
class AudioMixer;
}

namespace frame {

using ColorRef = std::uint32_t;  // 0x00BBGGRR

// Removes ' ' (only that character) at both ends, in place; returns text.
char* TrimSpaces(char* text);
// Splits in place at '|' (each bar becomes a zero) into at most maxParts parts; once maxParts
// parts are taken, *rest is the text after the bar that ended the last one, else null.
// Returns the number of parts, 0 for a null text.
int SplitByBar(char* text, char** parts, int maxParts, char** rest);

// hwqt.ini: $ZELK_HWQT_INI when set, else hwqt.ini in the user's configuration folder
// ($XDG_CONFIG_HOME/zelk, else ~/.config/zelk). Tests may set it.
std::string HwqtIniPath();
void SetHwqtIniPath(std::string path);  // empty: back to the default

// The id the server receives: the adapters' hardware addresses as hex, else [SYSTEM] UniqueID of
// hwqt.ini, else a random id made once and written there. At most 31 characters and a zero.
void GetMachineUniqueID(char out[32]);
std::string GetHallExePath();
std::string GetHallRootPath();       // folder of ExePath, ending with '/'; empty when unset
std::string GetAdvertDomainFile();   // "Share/advert/domain.dat" under the hall root
std::string GetModuleDir();          // the program's folder, ending with '/'

char* GetWealthTitle(int amount, char* out, std::size_t outSize);
const char* WealthTitle(int amount);
ColorRef ParseRgbText(std::string_view text, ColorRef defaultColor);
std::string IntToText(int value);

// The sound resources (type "sound"): ids 29010-29015.
constexpr int kFirstSoundResource = 29010;
constexpr int kSoundResourceCount = 6;
constexpr unsigned kSndSync = 0x0000;
constexpr unsigned kSndAsync = 0x0001;
// The WAV bytes of a resource; empty for an unknown id.
const std::string& SoundResource(int id);
// Where PlaySoundResource plays; null (the default) plays nothing.
void SetSoundMixer(plat::AudioMixer* mixer);
// Plays a resource from memory, stopping the one playing (one sound at a time); without kSndAsync
// it returns when the sound has played (bounded by its length). False for an unknown id or no
// mixer.
bool PlaySoundResource(int id, unsigned flags);

}  // namespace frame
