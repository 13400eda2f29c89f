// The session host's end of the V3 channel protocol, whose other end is the client print agent in the
// user's remote-desktop client: one command at a time in a V3 frame on the channel "TROVNL" of a session
// (opened through CIndWtsCtxApi, whatever protocol carries the session), and, when the command asks for
// an acknowledgement, the client's ACK or NACK frame read back within the reply time-out. On top of the
// single commands: file transfers both ways, raw printing (optionally compressed) on a printer of the
// client or on a network printer it reaches, and the session-level operations that open and close the
// channel themselves.
//
// The channel is a byte stream (xrdp regroups writes, the client's replies arrive in pieces): a reply
// is read as its 8-byte header, then exactly its wDatasSize bytes, and a frame that answers another
// command (a reply that came after its time-out) is discarded. The send and receive records are shared
// by every object of the process, so the class carries one command at a time; it starts no thread.
#pragma once

#include "client/agent/VCReplyFrame.h"
#include "commonlibcpp/base/IndWtsCtxApi.h"
#include "platform/Deadline.h"
#include "productcommon/common/PrinterConfig.h"

#define TROVANEL_VC_NAME "TROVNL"
#define TROVANEL_VC_FALLBACK_NAME "DLVNA"
#define VC_FRAME_MAX (VC_HEADER_SIZE + VC_PAYLOAD_MAX)
#define VC_DRIVES_SIZE 104

class CIndWtsCtxApiTrovanel : public CIndWtsCtxApi {
 public:
  CIndWtsCtxApiTrovanel();

  BOOL ChannelOpen(DWORD session);
  BOOL ChannelClose();
  CString GetLastErrorText() const { return m_lastError; }
  WORD GetLastReadSize() const { return m_lastReadSize; }
  void SetReplyTimeout(DWORD seconds) { m_replyTimeout = seconds; }

  // Sends the send record with the payload the caller placed in it; with want-ack, reads the reply.
  BOOL VCWrite(WORD command, WORD dataLength, BOOL wantAck);
  // The payload area of the send record, and the payload of the last reply read.
  static BYTE* SendPayload() { return ms_send + VC_HEADER_SIZE; }
  static const BYTE* ReplyPayload() { return ms_vc_datas_rec + VC_HEADER_SIZE; }

  // Single commands.
  BOOL GetClientVersion(CString& version);
  BOOL CreateFile(LPCTSTR remoteName);
  BOOL OpenFile(LPCTSTR remoteName);
  BOOL CloseFile();
  BOOL WriteFile(const BYTE* data, DWORD length);
  BOOL ReadFile(BYTE* buffer, DWORD offset, WORD maximum, WORD& size);
  BOOL DeleteFile(LPCTSTR remoteName);
  BOOL SetFileTime(const SYSTEMTIME& creation, const SYSTEMTIME& lastAccess, const SYSTEMTIME& lastWrite);
  BOOL GetFileTime(SYSTEMTIME& creation, SYSTEMTIME& lastAccess, SYSTEMTIME& lastWrite);
  BOOL GetFileSize(DWORD& high, DWORD& low);
  BOOL IsFileExist(LPCTSTR remoteName, BOOL& exists);
  BOOL CreateDirectory(LPCTSTR remoteFolder);
  BOOL RemoveDirectory(LPCTSTR remoteFolder);
  BOOL IsDirectoryExist(LPCTSTR remoteFolder, BOOL& exists);
  BOOL FilePrint(LPCTSTR request);
  BOOL FileExecute(LPCTSTR commandLine, LPCTSTR startFolder);
  BOOL WriteClientLog(DWORD level, LPCTSTR text);
  BOOL EnumDrives(BYTE drives[VC_DRIVES_SIZE]);
  BOOL GetPrintersList(CPrinterArray& printers);
  BOOL OpenWinPrinter(LPCTSTR printerName, LPCTSTR documentName, BOOL compressed);
  BOOL CloseWinPrinter();
  BOOL WriteWinPrinter(const BYTE* data, DWORD length);
  BOOL OpenNetPrinter(LPCTSTR address);
  BOOL CloseNetPrinter();
  BOOL WriteNetPrinter(const BYTE* data, DWORD length);
  BOOL GetClientIniParameter(LPCTSTR name, CString& value);
  BOOL SetClientIniParameter(LPCTSTR name, LPCTSTR value);

  // Compound transfers on the open channel; the failure text goes to error too.
  BOOL GetFile(LPCTSTR remoteName, LPCTSTR localPath, DWORD tail, DWORD speedLimit, CString& error);
  BOOL GetClientLogFile(LPCTSTR localPath, DWORD speedLimit, CString& error);
  BOOL PutFile(LPCTSTR localPath, LPCTSTR remoteName, DWORD speedLimit, CString& error);
  BOOL PrintFile(LPCTSTR localPath, LPCTSTR printerName, LPCTSTR documentName, BOOL compressed, DWORD speedLimit,
                 DWORD& rawBytes, DWORD& sentBytes, CString& error);
  BOOL NetFile(LPCTSTR localPath, LPCTSTR address, DWORD speedLimit, DWORD& rawBytes, DWORD& sentBytes,
               CString& error);

  // Session-level operations: they open and close the channel themselves.
  BOOL EnumClientDrives(DWORD session, BYTE drives[VC_DRIVES_SIZE]);
  BOOL GetClientType(DWORD session, DWORD& productId);
  BOOL GetLinuxPrinters(DWORD session, CString& defaultPrinter, CStringArray& printers);
  BOOL WriteLogToClient(DWORD level, LPCTSTR text);

  static CString LimitTextLength(const CString& text);

 private:
  static void Log(int priority, LPCTSTR format, ...) TROVANEL_PRINTF(2, 3);
  // The last reply's payload as text, up to its NUL.
  static CString ReplyText();
  // The text in the code page with its NUL in the send record's payload (cut to fit); its size.
  static WORD PutText(LPCTSTR text, size_t at = 0, size_t room = VC_PAYLOAD_MAX);
  BOOL SendText(WORD command, LPCTSTR text, BOOL wantAck);
  BOOL SendData(WORD command, const BYTE* data, DWORD length);
  BOOL WriteAll(const BYTE* data, DWORD length);
  BOOL ReadReply(WORD command);
  BOOL ReadExactly(BYTE* buffer, DWORD length, const CDeadline& deadline);
  BOOL ReplyFlag(BOOL& flag);
  BOOL Fail(const CString& text, CString& error, LPCTSTR operation);
  BOOL SendFile(LPCTSTR localPath, LPCTSTR target, LPCTSTR documentName, BOOL compressed, DWORD speedLimit,
                DWORD& rawBytes, DWORD& sentBytes, CString& error);
  BOOL StartSessionOperation(LPCTSTR line, DWORD session);

  CString m_channelName = TROVANEL_VC_NAME;
  CString m_lastError;
  WORD m_lastReadSize = 0;
  DWORD m_replyTimeout = 5;

  static BYTE ms_send[VC_FRAME_MAX];
  static BYTE ms_vc_datas_rec[VC_FRAME_MAX];
};
