// The card-game level's own event codes, kept per receiver: the commands the table view takes
// (from its buttons, its sprites, its timers and the application), and what a player board sends.
#pragma once

// Commands of the table view ("MainGame").
inline constexpr int kViewTableArranged = 80000002;
inline constexpr int kViewTableArranged2 = 80000003;
inline constexpr int kViewStart = 80000004;
inline constexpr int kViewAnswerCardView = 80000007;  // param1: asking user, param2: allowed
inline constexpr int kViewRefreshSeats = 80000011;
inline constexpr int kViewRefreshBoards = 80000012;
inline constexpr int kViewRefreshBoards2 = 80000013;
inline constexpr int kViewSeatTaken = 80000014;       // param1: the UserRecord
inline constexpr int kViewLookerEnter = 80000015;
inline constexpr int kViewSeatLeft = 80000016;
inline constexpr int kViewLookerLeave = 80000017;
inline constexpr int kViewRebindBoards = 80000018;
inline constexpr int kViewRebindTakenBoards = 80000020;
inline constexpr int kViewUpdateBoards = 80000022;
inline constexpr int kViewBindOwnBoard = 80000030;
inline constexpr int kViewMatchScore = 80000052;
inline constexpr int kViewStopClock = 80000053;
inline constexpr int kViewToggleSetBoard = 80000075;
inline constexpr int kViewApplySound = 80000076;
inline constexpr int kViewChangeTable = 80000092;
inline constexpr int kViewStartCheck = 80000093;
inline constexpr int kViewDealStep = 80000097;
inline constexpr int kViewClockTick = 80000098;
inline constexpr int kViewResultDrag = 80000099;
inline constexpr int kViewFinishGame = 80000100;
inline constexpr int kViewTablePress = 80000101;     // a press that hit no object; param2: the input state
inline constexpr int kViewShowPortrait = 80000102;
inline constexpr int kViewHidePortrait = 80000103;
// The sprites' commands, 80000106-80000113; param1 is the sprite.
inline constexpr int kCardLeftDown = 80000106;
inline constexpr int kCardLeftUp = 80000107;
inline constexpr int kCardRightDown = 80000108;
inline constexpr int kCardDrag = 80000109;
inline constexpr int kViewTableRightPress = 80000110;  // not a sprite's: a right press beside the cards
inline constexpr int kCardEnter = 80000111;
inline constexpr int kCardLeave = 80000112;
inline constexpr int kCardMoveDone = 80000113;        // the end of a move, which the view sends a sprite
inline constexpr int kCardCommandFirst = kCardLeftDown;
inline constexpr int kCardCommandLast = kCardMoveDone;
// The buttons, 80000116-80000137.
inline constexpr int kViewThrow = 80000116;
inline constexpr int kViewPass = 80000117;
inline constexpr int kViewHint = 80000118;
inline constexpr int kViewAskCardView = 80000119;
inline constexpr int kViewAskCardView2 = 80000120;
inline constexpr int kViewCheckResult = 80000121;
inline constexpr int kViewResultClose = 80000122;
inline constexpr int kViewNextGame = 80000123;
inline constexpr int kViewSortSingles = 80000124;
inline constexpr int kViewSortPairs = 80000125;
inline constexpr int kViewSortTriples = 80000126;
inline constexpr int kViewSortOrder = 80000127;
inline constexpr int kViewSortBombs = 80000128;
inline constexpr int kViewSortByCount = 80000129;
inline constexpr int kViewSortSpecial = 80000130;
inline constexpr int kViewAutoPlay = 80000131;
inline constexpr int kViewCloseWindow = 80000132;
inline constexpr int kViewShowHand1 = 80000134;  // to 80000136: the show-hand choices 1 to 3
inline constexpr int kViewShowHand2 = 80000135;
inline constexpr int kViewShowHand3 = 80000136;
inline constexpr int kViewShowHandDecline = 80000137;
inline constexpr int kViewButtonFirst = kViewThrow;
inline constexpr int kViewButtonLast = kViewShowHandDecline;
inline constexpr int kViewAutoPass = 80000140;

// What a player board sends itself (pointer over the plate) and the GameFrame (presses on it).
inline constexpr int kBoardHoverOn = 80000001;
inline constexpr int kBoardHoverOff = 80000002;
inline constexpr int kBoardLeftPress = 80000047;
inline constexpr int kBoardRightPress = 80000048;
