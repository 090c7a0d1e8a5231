#pragma once
// The fixed location numbers shown in "Error N at pgm-ctr: L". Every place that calls an
// operation that can fail has its own number here. Published numbers never change: add new
// ones, never renumber. README.md lists them all for users.

namespace vorlix {

enum class CallSite : int {
  Unknown = 0,

  // Start-up and the port prompt
  PortPromptMove = 100,

  // Program cycle and menu
  OpenLink = 200,
  MenuMoveTitle = 210,
  MenuMoveVersion = 211,
  MenuMoveNotice1 = 212,
  MenuMoveNotice2 = 213,
  MenuMovePortRow = 214,
  MenuMoveReceive = 215,
  MenuMoveSend = 216,
  MenuMoveQuit = 217,
  QuitCloseAll = 220,

  // File chooser
  ChooserFirstMatch = 300,
  ChooserNextMatch = 301,
  ChooserCloseAll = 302,
  ChooserExistence = 303,

  // Transfer screen
  ScreenMoveFile = 400,
  ScreenMoveKey = 401,
  ScreenMoveM100 = 402,
  ScreenMoveT200 = 403,
  ScreenMoveBytes = 404,

  // Receive
  ReceiveQuitCloseAll = 500,
  ReceiveOpenFile = 501,
  ReceiveMovePressKey = 502,
  ReceiveBytesWaiting = 503,
  ReceiveReadBytes = 504,
  ReceiveWriteXoff = 505,
  ReceiveWriteBlock = 506,
  ReceiveWriteXon = 507,
  ReceiveMoveCounter = 508,
  ReceiveWriteRest = 509,
  ReceiveCloseAll = 510,
  ReceiveSaveBeforeStop = 511,

  // Send
  SendOpenFile = 600,
  SendMoveEnter = 601,
  SendMoveAnyKey = 602,
  SendLength = 603,
  SendReadChunk = 604,
  SendReadLast = 605,
  SendLengthLast = 606,
  SendDrainWaiting = 607,
  SendDrainRead = 608,
  SendXonWaitRead = 609,
  SendWriteChunk = 610,
  SendMoveCounter = 611,
  SendMoveQuestion = 612,
  SendWriteEof = 613,
  SendCloseAll = 614,
  SendLengthFinal = 615,
  SendSettleWaiting = 616,
  SendSettleRead = 617,
};

inline int locationNumber(CallSite site) {
  return static_cast<int>(site);
}

}  // namespace vorlix
