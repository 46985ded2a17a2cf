// Engine-wide numbers: module ids, return codes, core commands and error reports. Every engine
// number is a 32-bit signed integer; message parameters are pointer-sized because they carry
// addresses as often as plain numbers.
#pragma once

#include <cstdint>

// A message parameter: a plain number or an address, as each code defines.
using LmParam = std::intptr_t;

// The host window as the engine sees it: an opaque handle of the platform's window layer.
using LmWindowHandle = std::uintptr_t;

inline constexpr int LUMETRA_RETURN_OK = 10000;
inline constexpr int LUMETRA_RETURN_MODULE_CRASH = -99999;          // id already loaded
inline constexpr int LUMETRA_RETURN_MODULE_NOT_FOUND = -99998;      // unload of an absent id
inline constexpr int LUMETRA_RETURN_MODULE_INITIAL_FAILD = -99997;  // Init returned 0

// Module ids.
inline constexpr int kLmCoreId = 0;
inline constexpr int kLmResourceModuleId = 1001;
inline constexpr int kLmObjectModuleId = 1002;
inline constexpr int kLmPaintModuleId = 1003;
inline constexpr int kLmMusicModuleId = 1004;
inline constexpr int kLmInputModuleId = 1005;
// Errors are reported to this id; no module with it is ever loaded.
inline constexpr int kLmErrorModuleId = 1010;

// Core commands (target 0).
inline constexpr int kLmCmdStartModule = 1008;   // param1: int* id
inline constexpr int kLmCmdStopModule = 1009;    // param1: int* id
inline constexpr int kLmCmdLoadModule = 1010;    // param1: CLmModule*, loaded stopped and protected
inline constexpr int kLmCmdUnloadModule = 1011;  // param1: int* id

// Codes reported to the error module.
inline constexpr int kLmErrModuleFault = 1002;    // param1: int* id, a text, or 0
inline constexpr int kLmErrAlreadyLoaded = 1003;  // param1: int* id
inline constexpr int kLmErrInitFailed = 1004;     // param1: int* id
inline constexpr int kLmErrRingOverflow = 1005;   // param1: the id itself
inline constexpr int kLmErrDisplayDepth = 1006;   // param1: 0

// ResourceModule commands.
inline constexpr int kLmResAddFile = 1038;        // param1: const char* path
inline constexpr int kLmResAddDirectory = 1039;   // param1: const char* directory
inline constexpr int kLmResLoadPack = 1040;       // param1: const char* pack path
inline constexpr int kLmResLoadPackMemory = 1041; // param1: pack image, param2: its size in bytes

// Event number ranges.
inline constexpr int kLmInputEventFirst = 19840325;
inline constexpr int kLmInputEventLast = 19840360;
inline constexpr int kLmAppEventFirst = 80000001;
