// The user list of the side panel: everybody at the player's table, seated players first and
// then the watchers, as rows of a table whose columns the system bar chooses. CUserListBar
// ("UserListBar") holds the columns, the header strip, the two scroll bars and the corners;
// CUserListPanel is the body with the rows, their drawing, the pointer handling, the row menu and
// the set of watchers the player lets see his cards.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/objects/LmControl.h"
#include "frame/app/FrameRecords.h"
#include "frame/app/PanelCodes.h"

class CGameApp;
class CLmCanvas;
class CPanelHost;
class CSkinPopupMenu;
class CSkinScrollBar;

inline constexpr char kUserListBarObjectName[] = "UserListBar";

// What a column's cells show.
enum UserListKind {
  kColumnName = 0,       // portrait or watcher mark, then the name
  kColumnScore = 1,
  kColumnSilver = 2,
  kColumnLevel = 3,
  kColumnWealth = 4,
  kColumnWatched = 5,    // a watcher's watched player
  kColumnEmpty = 6,
  kColumnSecondName = 7,
  kColumnSex = 8,
};

struct UserListColumn {
  int kind = 0;
  int width = 0;
  std::string caption;
  int values[3] = {};  // kept for the callers, never read by the list
};

struct UserListRow {
  UserRecord user;  // user id 0: a filler row
  int stripe = 1;   // (row index mod 2) + 1
  int selected = 0;
  int hover = 0;
};

// Private codes of the panel.
namespace userlist_code {
inline constexpr int kLeftDown = 1052;
inline constexpr int kRightDown = 1053;
inline constexpr int kCopyName = 1054;
inline constexpr int kHideMenu = 1055;
inline constexpr int kDetails = 1056;
inline constexpr int kCallPlayer = 1057;
inline constexpr int kNothing = 1058;
inline constexpr int kPointerLeft = 1059;
inline constexpr int kInfoItem = 1060;
inline constexpr int kPointerMoved = 1061;
inline constexpr int kWatchCards = 1062;
// The player answered a watcher's ask: param1 the watcher, param2 1 when allowed.
inline constexpr int kSetWatch = 80000156;
}  // namespace userlist_code

class CUserListPanel : public CLmControl {
 public:
  CUserListPanel(CGameApp* app, CPanelHost* host);

  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  using CLmControl::SetSize;
  // ---- own virtual operations, in slot order ----
  virtual void Create(int width, int height);
  virtual void CreatePopupMenu();
  virtual void SelectRow(int index);
  virtual void ShowPopupMenu(int show, int x, int y);
  virtual void ClearRows();
  virtual void SetColumns(const std::vector<UserListColumn>* columns);
  virtual int AddRow(const UserListRow& row);
  virtual void DrawAllRows();
  virtual void DrawRow(int index);
  virtual void SetSize(int width, int height);
  virtual int RowAtPoint(int x, int y);
  virtual std::string GetRowName(int index);
  virtual int GetRowUserId(int index);
  virtual int GetRowPortrait(int index);
  virtual int GetRowSilver(int index);
  virtual int GetRowScore(int index);
  virtual std::string GetRowLevel(int index);

  bool IsWatchAllowed(int userId) const { return watchSet_.count(userId) != 0; }
  void RemoveWatcher(int userId) { watchSet_.erase(userId); }
  void SetWatchAllowed(int userId, bool allowed) {
    if (allowed) watchSet_.insert(userId);
    else watchSet_.erase(userId);
  }
  void ClearWatchSet() { watchSet_.clear(); }

  int GetRowCount() const { return static_cast<int>(rows_.size()); }
  const UserListRow* GetRow(int index) const;
  int GetHoverIndex() const { return hover_; }
  int GetSelectedIndex() const { return selected_; }
  int GetRowHeight();
  CLmCanvas* GetCanvas() const { return canvas_; }
  CSkinPopupMenu* GetMenu() const { return menu_; }
  // The cell text of a column kind for a row (kind 0: the name).
  std::string CellText(const UserListRow& row, int kind);

 private:
  bool ValidRow(int index) const { return index >= 0 && index < GetRowCount(); }
  int RowAtEvent(const EngineMessage& message);
  void OnPointerMoved(int index);
  void OnCallPlayer();
  void OnWatchCards();
  CPanelHost& Host() const;

  CGameApp* app_;
  CPanelHost* host_;
  CSkinPopupMenu* menu_ = nullptr;
  const std::vector<UserListColumn>* columns_ = nullptr;
  std::vector<UserListRow> rows_;
  int hover_ = -1;
  int selected_ = -1;
  std::unordered_set<int> watchSet_;
  CLmCanvas* canvas_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

class CUserListBar : public CLmControl {
 public:
  explicit CUserListBar(CGameApp* app = nullptr, CPanelHost* host = nullptr);

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void CreateParts();
  virtual void Layout();
  virtual int AddColumnRecord(const UserListColumn& column);
  virtual int AddColumn(int kind, int width, const char* caption, int a, int b, int c);
  virtual void RebuildRows();
  virtual void DrawHeader();
  virtual CUserListPanel* GetPanel();
  virtual int GetRowCount();
  virtual void ScrollLeft();
  virtual void ScrollRight();
  virtual void ScrollUp();
  virtual void ScrollDown();
  virtual void OnScrollValue(double position, int vertical);

  const std::vector<UserListColumn>& Columns() const { return columns_; }
  int GetColumnCount() const { return columnCount_; }
  int GetTotalWidth() const { return totalWidth_; }
  CLmCanvas* GetHeader() const { return header_; }
  CSkinScrollBar* GetHorizontalBar() const { return hbar_; }
  CSkinScrollBar* GetVerticalBar() const { return vbar_; }

 private:
  int HeaderHeight();
  int RowHeight();
  int VBarWidth();
  int HBarHeight();
  // The area between the header and the horizontal bar, left of the vertical bar.
  LmRect ViewRect();
  void SetRanges();
  void StepBar(CSkinScrollBar* bar, int delta);

  CGameApp* app_;
  CPanelHost* host_;
  CLmCanvas* header_ = nullptr;
  CLmCanvas* topCorner_ = nullptr;
  CLmCanvas* bottomCorner_ = nullptr;
  CSkinScrollBar* hbar_ = nullptr;
  CSkinScrollBar* vbar_ = nullptr;
  CUserListPanel* panel_ = nullptr;
  std::vector<UserListColumn> columns_;
  int columnCount_ = 0;
  int totalWidth_ = 0;
};
