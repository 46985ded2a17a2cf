// The engine's event codes: what the input module delivers to scene objects and what the object
// core and the widgets raise. Each code has one name here; the game's own codes live with the game.
#pragma once

// Input event codes.
inline constexpr int kInputEnter = 19840325;         // to the newly hovered object
inline constexpr int kInputLeave = 19840326;         // to the previously hovered object
inline constexpr int kInputMove = 19840327;
inline constexpr int kInputLeftDown = 19840328;
inline constexpr int kInputLeftUp = 19840329;
inline constexpr int kInputLeftClick = 19840330;     // released on the pressed object
inline constexpr int kInputLeftDrag = 19840331;
inline constexpr int kInputRightDown = 19840332;
inline constexpr int kInputRightUp = 19840333;
inline constexpr int kInputRightClick = 19840334;
inline constexpr int kInputRightDrag = 19840335;
inline constexpr int kInputAfterRelease = 19840336;
inline constexpr int kInputDoubleClick = 19840337;
inline constexpr int kInputHover = 19840338;         // pointer at rest for the hover delay
inline constexpr int kInputHoverEnd = 19840339;
inline constexpr int kInputMiddle = 19840340;        // down and up; the middle-held flag tells which
inline constexpr int kInputWheelForward = 19840342;
inline constexpr int kInputWheelBack = 19840343;
inline constexpr int kInputKeyDown = 19840345;
inline constexpr int kInputKeyUp = 19840346;
inline constexpr int kInputChar = 19840347;
inline constexpr int kInputFirstPress = 19840348;    // first left press after start or a focus loss
inline constexpr int kInputWindowLostFocus = 19840349;
inline constexpr int kInputWindowEnter = 19840350;
inline constexpr int kInputWindowLeave = 19840351;
inline constexpr int kInputGotFocus = 19840352;
inline constexpr int kInputLostFocus = 19840353;
inline constexpr int kInputCursorQuery = 19840360;   // to "object_cursor", at once

// Input codes handed on to a child's handlers with kLinkInputHandlers.
inline constexpr int kInputHandlerCodeFirst = 19840325;
inline constexpr int kInputHandlerCodeLast = 19840353;

// Engine codes of the object core and the widgets.
inline constexpr int kEvControlEnabled = 19840355;   // to the control itself
inline constexpr int kEvControlDisabled = 19840356;
inline constexpr int kEvHandCursor = 19840357;       // to "object_cursor"
inline constexpr int kEvRestoreCursor = 19840358;
inline constexpr int kEvValueChanged = 19840362;     // param1: three doubles, valid during the call
inline constexpr int kEvArrowRight = 19840363;
inline constexpr int kEvArrowLeft = 19840364;
inline constexpr int kEvArrowUp = 19840365;
inline constexpr int kEvArrowDown = 19840366;
inline constexpr int kEvDragMove = 19840372;         // param2: the input event
inline constexpr int kEvPositionSet = 19840374;      // param1: double*, valid during the call
inline constexpr int kEvShow = 19840375;
inline constexpr int kEvHide = 19840376;
inline constexpr int kEvHeapBlock = 19840388;        // param1: a heap block the receiver deletes
inline constexpr int kEvHeapBlock2 = 19840389;
inline constexpr int kEvSequencerTurn = 19840390;    // the sequencer's own turn, posted to itself
inline constexpr int kEvMessageBoxOk = 19840392;     // the message box's buttons and its count-down
inline constexpr int kEvMessageBoxCancel = 19840393;
inline constexpr int kEvMessageBoxTick = 19840394;
// The common click message of links, picture buttons and widgets; param1 points to the text.
inline constexpr int kEvClicked = 80000007;
