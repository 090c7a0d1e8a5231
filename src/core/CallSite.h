#pragma once
// The fixed location numbers shown in "Error N at pgm-ctr: L". Every place that calls an
// operation that can fail has its own number here. Published numbers never change: add new
// ones, never renumber. README.md lists them all for users. The numbers marked "never
// reported" name calls that cannot fail (a move to a fixed cell, asking the port how many bytes
// wait): they keep their numbers and no Failure carries them.

namespace vorlix {

enum class CallSite : int {
  Unknown = 0,

  // Start-up and the port prompt
  PortPromptMove = 100,  // never reported
  StopSignalsEvent = 101,
  TerminalSignalsEvent = 102,
  PortDriverEvent = 103,

  // Program cycle and menu
  OpenLink = 200,
  MenuMoveTitle = 210,    // never reported
  MenuMoveVersion = 211,  // never reported
  MenuMoveNotice1 = 212,  // never reported
  MenuMoveNotice2 = 213,  // never reported
  MenuMovePortRow = 214,  // never reported
  MenuMoveReceive = 215,  // never reported
  MenuMoveSend = 216,     // never reported
  MenuMoveQuit = 217,     // never reported
  QuitCloseAll = 220,

  // File chooser
  ChooserFirstMatch = 300,
  ChooserNextMatch = 301,  // never reported: the next name of a listing cannot fail
  ChooserCloseAll = 302,
  ChooserExistence = 303,

  // Transfer screen
  ScreenMoveFile = 400,   // never reported
  ScreenMoveKey = 401,    // never reported
  ScreenMoveM100 = 402,   // never reported
  ScreenMoveT200 = 403,   // never reported
  ScreenMoveBytes = 404,  // never reported

  // Receive
  ReceiveQuitCloseAll = 500,
  ReceiveOpenFile = 501,
  ReceiveMovePressKey = 502,  // never reported
  ReceiveBytesWaiting = 503,  // never reported
  ReceiveReadBytes = 504,
  ReceiveWriteXoff = 505,
  ReceiveWriteBlock = 506,
  ReceiveWriteXon = 507,
  ReceiveMoveCounter = 508,  // never reported
  ReceiveWriteRest = 509,
  ReceiveCloseAll = 510,
  ReceiveSaveBeforeStop = 511,

  // Send
  SendOpenFile = 600,
  SendMoveEnter = 601,   // never reported
  SendMoveAnyKey = 602,  // never reported
  SendLength = 603,
  SendReadChunk = 604,
  SendReadLast = 605,
  SendLengthLast = 606,
  SendDrainWaiting = 607,  // never reported
  SendDrainRead = 608,
  SendXonWaitRead = 609,
  SendWriteChunk = 610,
  SendMoveCounter = 611,   // never reported
  SendMoveQuestion = 612,  // never reported
  SendWriteEof = 613,
  SendCloseAll = 614,
  SendLengthFinal = 615,
  SendSettleWaiting = 616,  // never reported
  SendSettleRead = 617,
};

inline int locationNumber(CallSite site) {
  return static_cast<int>(site);
}

}  // namespace vorlix
