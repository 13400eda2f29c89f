// The client engine's channel protocol: each whole message from the host is told apart (a V3 command
// frame, a V2 print request, a V1 print message, or a bad format), a V3 command runs its handler, and
// a request that asks for an acknowledgement leaves one ACK or NACK reply frame for the front end to
// take. One engine per loaded client module (Instance); its state is touched only by the thread that
// delivers channel data, one message at a time.
#pragma once

#include "client/agent/ClientContext.h"
#include "client/agent/VCFileCommands.h"
#include "client/agent/VCPrinterCommands.h"
#include "client/agent/VCReplyFrame.h"
#include "platform/Win32Types.h"

// V3 command codes.
#define VC_CMD_GET_VERSION 9
#define VC_CMD_FILE_CREATE 10
#define VC_CMD_FILE_OPEN 11
#define VC_CMD_FILE_CLOSE 12
#define VC_CMD_FILE_WRITE 13
#define VC_CMD_FILE_READ 14
#define VC_CMD_FILE_DELETE 15
#define VC_CMD_FILE_MOVE 16
#define VC_CMD_FILE_SET_TIME 17
#define VC_CMD_FILE_GET_TIME 18
#define VC_CMD_FILE_GET_SIZE 19
#define VC_CMD_FILE_EXISTS 20
#define VC_CMD_DIR_CREATE 30
#define VC_CMD_DIR_REMOVE 31
#define VC_CMD_DIR_EXISTS 32
#define VC_CMD_FILE_PRINT 60
#define VC_CMD_FILE_EXECUTE 70
#define VC_CMD_WRITE_LOG 80
#define VC_CMD_ENUM_DRIVES 90
#define VC_CMD_ENUM_PRINTERS 120
#define VC_CMD_WIN_PRINTER_OPEN 130
#define VC_CMD_WIN_PRINTER_CLOSE 131
#define VC_CMD_WIN_PRINTER_WRITE 134
#define VC_CMD_NET_PRINTER_OPEN 140
#define VC_CMD_NET_PRINTER_CLOSE 141
#define VC_CMD_NET_PRINTER_WRITE 144

// The print-request side (V1 and V2 texts and the FilePrint command), supplied with the print queue.
class CPrintRequestParser {
 public:
  virtual ~CPrintRequestParser() = default;
  virtual int ParseDatasV10(const BYTE* data, WORD length) = 0;
  virtual int ParseDatasV20(const BYTE* data, WORD length) = 0;
  virtual BOOL ParsePrintCommand(LPCTSTR text, int length) = 0;
};

class CClientEngine {
 public:
  // The file commands work in the context's work folder (PublishWorkDir).
  explicit CClientEngine(CClientContext& context);
  // The module's engine, over the module's context.
  static CClientEngine& Instance();

  // The print-request side; none until the print queue is there (V1 and V2 texts are then refused).
  void SetPrintRequestParser(CPrintRequestParser* parser) { m_printRequests = parser; }

  // The front end's entry for one whole received message: the result of the V3, V2 or V1 parser, or 0
  // for a bad format.
  int ParseReceivedDatas(const BYTE* data, WORD length);
  // Runs one V3 command and prepares its reply when one is wanted; TRUE.
  int ParseDatasV30(WORD wantAck, WORD command, const BYTE* payload, WORD size);
  // The pending reply (header and payload, owned by the engine) and its length; FALSE when none.
  BOOL GetDatasToSend(const BYTE** frame, WORD* length);

 private:
  BOOL RunCommand(WORD command, const BYTE* payload, WORD size, CString& error);
  BOOL RunPathCommand(WORD command, const CString& first, const CString& second, CString& error);
  BOOL VCCmdFilePrint(const CString& text, CString& error);
  void BuildReply(WORD command, BOOL ok, const CString& error);
  int BadFormat(const BYTE* data, WORD length);
  int PrintText(BOOL v2, const BYTE* data, WORD length);

  CClientContext& m_context;
  CVCReplyFrame m_reply;
  CVCFileCommands m_files;
  CVCPrinterCommands m_printers;
  CPrintRequestParser* m_printRequests = nullptr;
};

// The module engine's entries, as the front ends call them.
int ParseReceivedDatas(const BYTE* data, WORD length);
BOOL GetDatasToSend(const BYTE** frame, WORD* length);
