// What the host window asks of the modules that live above it or beside it: the object registry
// (the object layer's ObjectModule, which also knows the root object's class) and the input
// module. Each implements its interface beside CLmModule, and the host finds it by module id.
#pragma once

#include <cstdint>

#include "platform/msg/Message.h"

class CLmRectObject;  // the object layer's rectangle object; the root is one

class LmViewRegistry {
 public:
  virtual ~LmViewRegistry() = default;
  virtual void SetViewCentre(int x, int y) = 0;
  virtual void SetViewSize(int width, int height) = 0;
  virtual int AddObject(CLmRectObject* object, int parentId) = 0;
  virtual void RedrawAll() = 0;
  // The root's Layout hook (not Refresh) and its copy-data hook, called through the registry
  // because only the object layer knows the class.
  virtual void LayoutObject(CLmRectObject* object) = 0;
  virtual void CopyDataToObject(CLmRectObject* object, const plat::CopyData* data) = 0;
};

class LmInputTarget {
 public:
  virtual ~LmInputTarget() = default;
  virtual void ApplyCursor() = 0;
  virtual void OnMouseMove(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnMouseWheel(int x, int y, int delta, std::uint32_t keyFlags) = 0;
  virtual void OnLButtonDown(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnLButtonUp(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnLButtonDblClk(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnRButtonDown(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnRButtonUp(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnMButtonDown(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnMButtonUp(int x, int y, std::uint32_t keyFlags) = 0;
  virtual void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) = 0;
  virtual void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) = 0;
  virtual void OnChar(std::uint32_t byte, std::uint32_t repeat, std::uint32_t flags) = 0;
  virtual void OnKillFocus() = 0;
};
