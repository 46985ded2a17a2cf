// The small records the object layer talks in: handler-table entries and child links with their
// link flags (the engine codes come with them). The engine message and the object state block live
// with the runtime, which reads them too.
#pragma once

#include <cstdint>

#include "engine/objects/EngineEvents.h"
#include "engine/runtime/EngineMessage.h"
#include "engine/runtime/ObjectState.h"

class CLmObject;

// One entry of an object's handler table: when `code` arrives, `message` is sent.
// Singly linked, new entries at the tail, owned by the object.
struct HandlerEntry {
  std::uint32_t code = 0;
  EngineMessage message;
  HandlerEntry* next = nullptr;
};

// One entry of an object's child list; owned by the parent. The child itself is owned only with
// kLinkOwned.
struct ChildLink {
  CLmObject* child = nullptr;
  std::uint32_t linkFlags = 0;
  ChildLink* next = nullptr;
};

// Link flags: which of the parent's changes pass to the child.
inline constexpr std::uint32_t kLinkOwned = 0x1;          // deleted with the parent (code 1015)
inline constexpr std::uint32_t kLinkRotation = 0x2;       // turned about the parent's centre
inline constexpr std::uint32_t kLinkAlpha = 0x8;
inline constexpr std::uint32_t kLinkInputActivity = 0x10;
inline constexpr std::uint32_t kLinkInvalidation = 0x20;
inline constexpr std::uint32_t kLinkScaling = 0x40;
inline constexpr std::uint32_t kLinkExtent = 0x80;
inline constexpr std::uint32_t kLinkFollowsShowHide = 0x1000;
inline constexpr std::uint32_t kLinkHiddenByParent = 0x2000;  // kept by the parent, never set by callers
inline constexpr std::uint32_t kLinkClip = 0x4000;
inline constexpr std::uint32_t kLinkZ = 0x8000;
inline constexpr std::uint32_t kLinkMoves = 0x10000;
inline constexpr std::uint32_t kLinkBroadcast = 0x20000;
inline constexpr std::uint32_t kLinkInputHandlers = 0x40000;
inline constexpr std::uint32_t kLinkShow = 0x80000;
inline constexpr std::uint32_t kLinkHide = 0x100000;

// Link values that recur across the system.
inline constexpr std::uint32_t kLinkPart = 1818859;            // 0x1BC0EB: moves and lives with its parent
inline constexpr std::uint32_t kLinkPartNoScaling = 1818795;   // 0x1BC0AB
inline constexpr std::uint32_t kLinkFollower = 1671330;        // 0x1980A2: not owned
static_assert(kLinkPart == (kLinkOwned | kLinkRotation | kLinkAlpha | kLinkInvalidation | kLinkScaling |
                            kLinkExtent | kLinkClip | kLinkZ | kLinkMoves | kLinkBroadcast | kLinkShow |
                            kLinkHide));
static_assert(kLinkPartNoScaling == (kLinkPart & ~kLinkScaling));
static_assert(kLinkFollower == (kLinkRotation | kLinkInvalidation | kLinkExtent | kLinkZ | kLinkMoves |
                                kLinkShow | kLinkHide));
