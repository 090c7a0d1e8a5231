#pragma once
// The fixed location numbers shown in "Error N at pgm-ctr: L". Every place that calls an
// operation that can fail has its own number here. Published numbers never change: add new
// ones, never renumber. README.md lists them all for users. kCallSites says where each one can
// be reported; a number whose call cannot fail (a move to a fixed cell, asking the port how
// many bytes wait, a close with only the port open) keeps its number, and no Failure carries it.

namespace vorlix {

enum class CallSite : int {
  Unknown = 0,

  // Start-up and the port prompt
  PortPromptMove = 100,
  StopSignalsEvent = 101,
  TerminalSignalsEvent = 102,
  PortDriverEvent = 103,
  TraceFile = 104,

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
  SendListProgram = 618,
  SendOpenTrace = 619,
};

// Where a Failure carrying a location can be shown.
enum class Reporting {
  Reported,   // by the full screen's failure stop, in the program cycle
  AtStartUp,  // by the full screen before it takes the screen (the commands name no location)
  Never,      // the call cannot fail
};

struct CallSiteReporting {
  CallSite site;
  Reporting reporting;
};

// Every location once.
inline constexpr CallSiteReporting kCallSites[] = {
    {CallSite::PortPromptMove, Reporting::Never},
    {CallSite::StopSignalsEvent, Reporting::AtStartUp},
    {CallSite::TerminalSignalsEvent, Reporting::AtStartUp},
    {CallSite::PortDriverEvent, Reporting::AtStartUp},
    {CallSite::TraceFile, Reporting::Reported},
    {CallSite::OpenLink, Reporting::Reported},
    {CallSite::MenuMoveTitle, Reporting::Never},
    {CallSite::MenuMoveVersion, Reporting::Never},
    {CallSite::MenuMoveNotice1, Reporting::Never},
    {CallSite::MenuMoveNotice2, Reporting::Never},
    {CallSite::MenuMovePortRow, Reporting::Never},
    {CallSite::MenuMoveReceive, Reporting::Never},
    {CallSite::MenuMoveSend, Reporting::Never},
    {CallSite::MenuMoveQuit, Reporting::Never},
    {CallSite::QuitCloseAll, Reporting::Never},
    {CallSite::ChooserFirstMatch, Reporting::Reported},
    {CallSite::ChooserNextMatch, Reporting::Never},
    {CallSite::ChooserCloseAll, Reporting::Never},
    {CallSite::ChooserExistence, Reporting::Reported},
    {CallSite::ScreenMoveFile, Reporting::Never},
    {CallSite::ScreenMoveKey, Reporting::Never},
    {CallSite::ScreenMoveM100, Reporting::Never},
    {CallSite::ScreenMoveT200, Reporting::Never},
    {CallSite::ScreenMoveBytes, Reporting::Never},
    {CallSite::ReceiveQuitCloseAll, Reporting::Never},
    {CallSite::ReceiveOpenFile, Reporting::Reported},
    {CallSite::ReceiveMovePressKey, Reporting::Never},
    {CallSite::ReceiveBytesWaiting, Reporting::Never},
    {CallSite::ReceiveReadBytes, Reporting::Reported},
    {CallSite::ReceiveWriteXoff, Reporting::Reported},
    {CallSite::ReceiveWriteBlock, Reporting::Reported},
    {CallSite::ReceiveWriteXon, Reporting::Reported},
    {CallSite::ReceiveMoveCounter, Reporting::Never},
    {CallSite::ReceiveWriteRest, Reporting::Reported},
    {CallSite::ReceiveCloseAll, Reporting::Reported},
    {CallSite::ReceiveSaveBeforeStop, Reporting::Reported},
    {CallSite::SendOpenFile, Reporting::Reported},
    {CallSite::SendMoveEnter, Reporting::Never},
    {CallSite::SendMoveAnyKey, Reporting::Never},
    {CallSite::SendLength, Reporting::Reported},
    {CallSite::SendReadChunk, Reporting::Reported},
    {CallSite::SendReadLast, Reporting::Reported},
    {CallSite::SendLengthLast, Reporting::Reported},
    {CallSite::SendDrainWaiting, Reporting::Never},
    {CallSite::SendDrainRead, Reporting::Reported},
    {CallSite::SendXonWaitRead, Reporting::Reported},
    {CallSite::SendWriteChunk, Reporting::Reported},
    {CallSite::SendMoveCounter, Reporting::Never},
    {CallSite::SendMoveQuestion, Reporting::Never},
    {CallSite::SendWriteEof, Reporting::Reported},
    {CallSite::SendCloseAll, Reporting::Reported},
    {CallSite::SendLengthFinal, Reporting::Reported},
    {CallSite::SendSettleWaiting, Reporting::Never},
    {CallSite::SendSettleRead, Reporting::Reported},
    {CallSite::SendListProgram, Reporting::Reported},
    {CallSite::SendOpenTrace, Reporting::Reported},
};

inline int locationNumber(CallSite site) {
  return static_cast<int>(site);
}

}  // namespace vorlix
