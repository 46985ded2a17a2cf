// CFacePage: the face picker - a grid of face thumbnails a page at a time, the last two cells
// holding the page buttons, with a highlight and an animated preview of the face under the
// pointer. A pick goes to "SubSystem" (left: send or insert, right: insert).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/LmControl.h"

class CLmButton;
class CLmCanvas;
class CLmPicture;

struct FaceEntry {
  std::string name;  // images "kdfs" + name (thumbnail) and "kdf" + name (animated)
  std::string code;  // the text a pick sends
  int index = 0;     // from the face index; carried, not used here
};

class CFacePage : public CLmControl {
 public:
  CFacePage() = default;

  void Hide() override;
  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual void Create(int columns, int rows, int size, int margin);
  virtual void AddFace(const char* name, const char* code, int index);
  virtual void ShowPage();
  virtual void SetGrid(int columns, int rows);
  virtual void OnHover(int x, int y);
  virtual void PickFace(int x, int y);
  virtual void PickFaceToInput(int x, int y);

  int GetPage() const { return page_; }
  int GetPageCount() const { return pageCount_; }
  int GetHovered() const { return hovered_; }
  CLmCanvas* GetGrid() const { return grid_; }
  CLmCanvas* GetHighlight() const { return highlight_; }
  CLmCanvas* GetPreview() const { return preview_; }
  CLmButton* GetBackButton() const { return back_; }
  CLmButton* GetForwardButton() const { return forward_; }

 private:
  int Cell() const { return size_ + 2 * margin_; }
  int PerPage() const { return columns_ * rows_ - 2; }
  void CountPages();
  // The cell under (x, y) relative to the grid, or -1 outside it.
  int CellAt(int x, int y) const;
  void Pick(int x, int y, int code);
  void HidePreview();

  CLmCanvas* grid_ = nullptr;
  CLmCanvas* highlight_ = nullptr;
  CLmCanvas* preview_ = nullptr;
  CLmPicture* previewPicture_ = nullptr;
  std::uint64_t animation_ = 0;
  CLmButton* back_ = nullptr;
  CLmButton* forward_ = nullptr;
  int page_ = 0;
  int pageCount_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  int hovered_ = -1;
  int size_ = 32;
  int margin_ = 0;
  std::vector<FaceEntry> faces_;
};
