// The engine message: what every module, object and widget exchanges, copied by value.
#pragma once

#include "engine/runtime/LmDefs.h"

struct EngineMessage {
  std::int32_t target = 0;  // receiving object id, or module id through GameCore
  std::int32_t code = 0;
  LmParam param1 = 0;
  LmParam param2 = 0;
};

inline EngineMessage& MakeEngineMessage(EngineMessage& out, int target, int code, LmParam param1,
                                        LmParam param2) {
  out.target = target;
  out.code = code;
  out.param1 = param1;
  out.param2 = param2;
  return out;
}
