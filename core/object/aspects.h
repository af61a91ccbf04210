// The framework's aspects.
#pragma once

#include <cstdint>
#include <string>

#include "core/object/aspect.h"
#include "core/streams/error_record.h"

// Action ids shared across the wizard and the windows.
inline constexpr int32_t actCancel = -30;
inline constexpr int32_t actPrevious = -31;
inline constexpr int32_t actNext = -32;
inline constexpr int32_t actHelp = -100;
inline constexpr int32_t actAbout = -200;

// Another process asked the program to close.
class TXAppTerminateAspect : public TXCustomAspect {
  XASPECT_CLASS(TXAppTerminateAspect, TXCustomAspect)
};

// The program is closing; raised once when the terminating flag is set.
class TXAppTerminatedAspect : public TXCustomAspect {
  XASPECT_CLASS(TXAppTerminatedAspect, TXCustomAspect)
};

// The activation message arrived with `Value`.
class TXAppCustomActivateAspect : public TXCustomAspect {
  XASPECT_CLASS(TXAppCustomActivateAspect, TXCustomAspect)
  bool Assign(const TXObject& source) override;
  int32_t Value = 0;
};

// The open message arrived with `Value`.
class TXAppOpenAspect : public TXCustomAspect {
  XASPECT_CLASS(TXAppOpenAspect, TXCustomAspect)
  bool Assign(const TXObject& source) override;
  int32_t Value = 0;
};

// Base of object-state aspects.
class TXObjectStateAspect : public TXCustomAspect {
  XASPECT_CLASS(TXObjectStateAspect, TXCustomAspect)
};

// An object is being destroyed.
class TXDestroyingAspect : public TXObjectStateAspect {
  XASPECT_CLASS(TXDestroyingAspect, TXObjectStateAspect)
};

// Raised once by an engine so that its gears wire themselves.
class TXAssembleAspect : public TXObjectStateAspect {
  XASPECT_CLASS(TXAssembleAspect, TXObjectStateAspect)
};

// Base of system events.
class TXSystemAspect : public TXCustomAspect {
  XASPECT_CLASS(TXSystemAspect, TXCustomAspect)
};

// The system clock changed.
class TXSystemTimeChangedAspect : public TXCustomAspect {
  XASPECT_CLASS(TXSystemTimeChangedAspect, TXCustomAspect)
};

// Base of time events.
class TXTimeAspect : public TXCustomAspect {
  XASPECT_CLASS(TXTimeAspect, TXCustomAspect)
};

// A measured duration in milliseconds.
class TXTimeElapsedTicks : public TXCustomAspect {
  XASPECT_CLASS(TXTimeElapsedTicks, TXCustomAspect)
  bool Assign(const TXObject& source) override;
  int32_t Ticks = 0;
};

// Asks observers whether an action may happen; an observer sets `Refused`.
class TXRequestActionAspect : public TXCustomAspect {
  XASPECT_CLASS(TXRequestActionAspect, TXCustomAspect)
  bool Assign(const TXObject& source) override;
  int32_t ActionId = 0;
  int32_t Parameter = 0;
  bool Refused = false;
};

// May the current operation be cancelled?
class TXRequestActionCancelAspect : public TXRequestActionAspect {
  XASPECT_CLASS(TXRequestActionCancelAspect, TXRequestActionAspect)
  TXRequestActionCancelAspect() { ActionId = actCancel; }
};

// An action happens.
class TXActionAspect : public TXCustomAspect {
  XASPECT_CLASS(TXActionAspect, TXCustomAspect)
  bool Assign(const TXObject& source) override;
  int32_t ActionId = 0;
  int32_t Parameter = 0;
};

// Cancel.
class TXActionCancelAspect : public TXActionAspect {
  XASPECT_CLASS(TXActionCancelAspect, TXActionAspect)
  TXActionCancelAspect() { ActionId = actCancel; }
};

// Back one page.
class TXActionPreviousAspect : public TXActionAspect {
  XASPECT_CLASS(TXActionPreviousAspect, TXActionAspect)
  TXActionPreviousAspect() { ActionId = actPrevious; }
};

// On one page.
class TXActionNextAspect : public TXActionAspect {
  XASPECT_CLASS(TXActionNextAspect, TXActionAspect)
  TXActionNextAspect() { ActionId = actNext; }
};

// Show help.
class TXActionHelpAspect : public TXActionAspect {
  XASPECT_CLASS(TXActionHelpAspect, TXActionAspect)
  TXActionHelpAspect() { ActionId = actHelp; }
};

// Show the about dialog.
class TXActionAboutAspect : public TXActionAspect {
  XASPECT_CLASS(TXActionAboutAspect, TXActionAspect)
  TXActionAboutAspect() { ActionId = actAbout; }
};

// Base of change aspects.
class TXChangedAspect : public TXCustomAspect {
  XASPECT_CLASS(TXChangedAspect, TXCustomAspect)
};

// Size changed.
class TXSizeChangedAspect : public TXChangedAspect {
  XASPECT_CLASS(TXSizeChangedAspect, TXChangedAspect)
};

// Being moved.
class TXMovingAspect : public TXChangedAspect {
  XASPECT_CLASS(TXMovingAspect, TXChangedAspect)
};

// Moved.
class TXMovedAspect : public TXChangedAspect {
  XASPECT_CLASS(TXMovedAspect, TXChangedAspect)
};

// Shown.
class TXShownAspect : public TXChangedAspect {
  XASPECT_CLASS(TXShownAspect, TXChangedAspect)
};

// Hidden.
class TXHiddenAspect : public TXChangedAspect {
  XASPECT_CLASS(TXHiddenAspect, TXChangedAspect)
};

// Focus changed.
class TXFocusChangedAspect : public TXChangedAspect {
  XASPECT_CLASS(TXFocusChangedAspect, TXChangedAspect)
};

// Base of operation aspects.
class TXOperationAspect : public TXCustomAspect {
  XASPECT_CLASS(TXOperationAspect, TXCustomAspect)
};

// An operation ended with `Result`.
class TXCustomOperationTerminatedAspect : public TXOperationAspect {
  XASPECT_CLASS(TXCustomOperationTerminatedAspect, TXOperationAspect)
  bool Assign(const TXObject& source) override;
  std::string Name;
  TXErrorData Result;
};

// A worker finished.
class TXOperationTerminatedAspect : public TXCustomOperationTerminatedAspect {
  XASPECT_CLASS(TXOperationTerminatedAspect, TXCustomOperationTerminatedAspect)
};

// A worker thread ended.
class TXOperationThreadTerminatedAspect : public TXCustomOperationTerminatedAspect {
  XASPECT_CLASS(TXOperationThreadTerminatedAspect, TXCustomOperationTerminatedAspect)
};

// A worker stopped for any reason (finished or cancelled).
class TXTaskTerminatedAspect : public TXOperationAspect {
  XASPECT_CLASS(TXTaskTerminatedAspect, TXOperationAspect)
};

// Base of progress aspects.
class TXProgressAspect : public TXOperationAspect {
  XASPECT_CLASS(TXProgressAspect, TXOperationAspect)
};

// A named progress section began.
class TXProgressSectionChangedAspect : public TXProgressAspect {
  XASPECT_CLASS(TXProgressSectionChangedAspect, TXProgressAspect)
  bool Assign(const TXObject& source) override;
  std::string Name;
};

// The progress display style changed.
class TXProgressStyleChangedAspect : public TXProgressAspect {
  XASPECT_CLASS(TXProgressStyleChangedAspect, TXProgressAspect)
  bool Assign(const TXObject& source) override;
  uint8_t Style = 0;
};

// The overall progress moved to `Position` (0 to 1000).
class TXProgressChangedAspect : public TXProgressAspect {
  XASPECT_CLASS(TXProgressChangedAspect, TXProgressAspect)
  bool Assign(const TXObject& source) override;
  int32_t Position = 0;
};

// Base of log aspects.
class TXLogAspect : public TXCustomAspect {
  XASPECT_CLASS(TXLogAspect, TXCustomAspect)
};

// Clear the log view.
class TXLogClearAspect : public TXLogAspect {
  XASPECT_CLASS(TXLogClearAspect, TXLogAspect)
};

// Add `Text` to the log view.
class TXLogStringAspect : public TXLogAspect {
  XASPECT_CLASS(TXLogStringAspect, TXLogAspect)
  bool Assign(const TXObject& source) override;
  std::string Text;
};
