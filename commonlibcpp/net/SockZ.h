// The framed protocol endpoint: 24-byte frame headers, plain or zlib-format payloads, the receive state
// machine, acknowledgements, and the client requests built on them that carry texts, files and JSON.
// The requests that fill the product's records (printer lists, port and printer configurations,
// archive records) belong to the product layer's CSockZ, which derives from this class.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/net/Sock.h"
#include "commonlibcpp/net/SockZCodec.h"
#include "platform/Registry.h"

#define SOCKZ_DEFAULT_PORT "4558"
#define SOCKZ_HEADER_SIZE 24
#define SOCKZ_MAX_DATA_SIZE 0x40000
#define SOCKZ_MAX_PAYLOAD_SIZE 0x46666

enum SockZCommand {
  SOCKZ_CMD_KO = 0,
  SOCKZ_CMD_OK = 1,
  SOCKZ_CMD_REMOTE_EXIT = 8,
  SOCKZ_CMD_GET_VERSION = 9,
  SOCKZ_CMD_CREATE_FILE = 10,
  SOCKZ_CMD_OPEN_FILE = 11,
  SOCKZ_CMD_CLOSE_FILE = 12,
  SOCKZ_CMD_WRITE_FILE = 13,
  SOCKZ_CMD_READ_FILE = 14,
  SOCKZ_CMD_MOVE_FILE = 17,
  SOCKZ_CMD_DELETE_FILE = 18,
  SOCKZ_CMD_COPY_FILE = 19,
  SOCKZ_CMD_OPEN_WIN_PRINTER = 30,
  SOCKZ_CMD_CLOSE_WIN_PRINTER = 31,
  SOCKZ_CMD_START_DOC_WIN_PRINTER = 32,
  SOCKZ_CMD_END_DOC_WIN_PRINTER = 33,
  SOCKZ_CMD_WRITE_WIN_PRINTER = 34,
  SOCKZ_CMD_READ_WIN_PRINTER = 35,
  SOCKZ_CMD_USER_PRINTERS_LIST = 38,
  SOCKZ_CMD_PRINTERS_LIST = 39,
  SOCKZ_CMD_OPEN_NET_PRINTER = 40,
  SOCKZ_CMD_CLOSE_NET_PRINTER = 41,
  SOCKZ_CMD_WRITE_NET_PRINTER = 42,
  SOCKZ_CMD_READ_NET_PRINTER = 43,
  SOCKZ_CMD_ARCHIVE_FILE_NAME = 50,
  SOCKZ_CMD_SAVE_ARCHIVE_INFOS = 51,
  SOCKZ_CMD_ARCHIVED_FILE = 52,
  SOCKZ_CMD_ARCHIVED_FILES = 53,
  SOCKZ_CMD_DELETE_ARCHIVED_FILE = 54,
  SOCKZ_CMD_CREATE_USER_PRINTER = 60,
  SOCKZ_CMD_DESTROY_USER_PRINTERS = 61,
  SOCKZ_CMD_DESTROY_USER_PRINTER = 62,
  SOCKZ_CMD_EXECUTE_COMMAND = 70,
  SOCKZ_CMD_PDF_PRINT = 90,
  SOCKZ_CMD_HALQORD_IDENT = 201,
  SOCKZ_CMD_SET_USER_NAME = 301,
  SOCKZ_CMD_GET_USER_NAME = 302,
  SOCKZ_CMD_REGISTER_USER = 401,
  SOCKZ_CMD_UNREGISTER_DEVICE = 402,
  SOCKZ_CMD_JSON = 501,
  SOCKZ_CMD_NONE = -1,
};

enum SockZRecvState { FrameHeader = 0, FrameDatas = 1, FrameReady = 2 };

// A frame's data as they go out: as they are, or their zlib form in the packer's buffer.
struct SockZPacked {
  DWORD compressed = 0;
  DWORD inflated = 0;
  DWORD payload = 0;
  const BYTE* body = nullptr;
};

// The six fields of a frame header, as numbers; on the wire they are little-endian.
struct SockZHeader {
  DWORD connection = 0;
  DWORD sequence = 0;
  DWORD compressed = 0;
  DWORD inflated = 0;
  DWORD payload = 0;
  int command = SOCKZ_CMD_NONE;

  void Write(BYTE* bytes) const;
  void Read(const BYTE* bytes);
};

// What GetFile takes at most: bytes (0: any number) and seconds for the whole transfer (0: only
// each reply's time-out), so that a misbehaving peer neither fills the disk nor holds the caller.
struct SockZFileBound {
  ULONGLONG maxBytes = 0;
  DWORD seconds = 0;
};

class CSockZ : public CSock {
 public:
  CSockZ();
  CSockZ(SOCKET socket, LPCTSTR name);

  // Connection.
  BOOL Connect(const CSockAddress& address, const CSockPort& port);
  BOOL Connect(LPCTSTR host, LPCTSTR port);
  BOOL Close();
  BOOL CloseSocket() { return CSock::Close(); }

  // Frames.
  BOOL SendFrame(int command, const void* data, DWORD length, DWORD* total, int noCompression);
  BOOL SendFrameText(int command, LPCTSTR text, DWORD* total, int noCompression);
  BOOL SendRaw(const void* data, int length, int* sent) { return CSock::Send(data, length, sent); }
  // One step of the receive state machine; FALSE only on a failure.
  BOOL PumpReceive(int seconds, int microseconds, int* closed);
  BOOL IsFrameReady() const { return m_state == FrameReady; }
  // Bytes of the ready frame copied into buffer (a frame can be taken in several pieces).
  int RecvFrame(int* command, void* buffer, int size, DWORD* peerConnection);
  void InitRecvFrame();
  BOOL WaitFrame(int seconds, int milliseconds, int* closed);
  BOOL WaitAck(int seconds, int milliseconds);

  // Settings, statistics and texts.
  DWORD SetTimeout(DWORD seconds);
  DWORD GetTimeout() const { return m_timeout; }
  int SetCompressionLevel(int level);
  int GetCompressionLevel() const { return m_compressionLevel; }
  BOOL SetNoCompression(BOOL on);
  void SetConnectionNumber(DWORD number) { m_connection = number; }
  DWORD GetConnectionNumber() const { return m_connection; }
  static DWORD GetMaxDataSize() { return SOCKZ_MAX_DATA_SIZE; }
  static DWORD GetMaxPayloadSize() { return SOCKZ_MAX_PAYLOAD_SIZE; }
  void ResetStatistics();
  DWORD GetBytesSent() const { return m_bytesSent; }
  DWORD GetDataBytesSent() const { return m_dataBytesSent; }
  DWORD GetBytesReceived() const { return m_bytesReceived; }
  DWORD GetDataBytesReceived() const { return m_dataBytesReceived; }
  DWORD GetRecvCalls() const { return m_recvCalls; }
  DWORD GetSendCalls() const { return m_sendCalls; }
  SockZRecvState GetState() const { return m_state; }
  const CString& GetLastError() const { return m_error; }
  CString GetSocketErrorText() const { return CSock::GetErrorText(); }
  static const char* GetCommandName(int command);
  static const char* GetStateName(int state);
  static CString GetZlibErrorText(int code);
  static const char* GetExitCodeName(int code);
  static int GetExitCodeFromName(LPCTSTR name);
  static CString GetExitCodeNames();
  static void LogErrorCallback(LPCTSTR text);
  static void LogDebugCallback(LPCTSTR text);

  // Acknowledged requests.
  BOOL CreateRemoteFile(LPCTSTR path);
  BOOL OpenRemoteFile(LPCTSTR path);
  BOOL CloseRemoteFile();
  BOOL MoveRemoteFile(LPCTSTR source, LPCTSTR destination);
  BOOL DeleteRemoteFile(LPCTSTR path);
  BOOL CopyRemoteFile(LPCTSTR source, LPCTSTR destination);
  BOOL OpenWinPrinter(LPCTSTR userName, LPCTSTR printerName);
  BOOL CloseWinPrinter();
  BOOL StartDocWinPrinter(LPCTSTR documentName);
  BOOL EndDocWinPrinter();
  BOOL OpenNetPrinter(LPCTSTR host, LPCTSTR port);
  BOOL CloseNetPrinter();
  BOOL RequestPDFPrint(LPCTSTR userName, LPCTSTR remoteFile, LPCTSTR printerName, UINT copies);

  // Data writes: no reply.
  BOOL WriteRemoteFile(const void* data, DWORD length, DWORD* total);
  BOOL WriteWinPrinter(const void* data, DWORD length, DWORD* total);
  BOOL WriteNetPrinter(const void* data, DWORD length, DWORD* total);

  // Requests with a data reply: *size is the buffer's size on entry and the bytes copied on return.
  BOOL RequestRemoteExit(UINT exitCode, UINT restartHidden, char* buffer, int* size);
  BOOL RequestVersion(char* buffer, int* size);
  BOOL ReadRemoteFile(char* buffer, int* size, DWORD* payloadSize);
  BOOL RequestUserPrintersList(LPCTSTR user, LPCTSTR domain, UINT printersOnly, LPCTSTR clientAddress,
                               LPCTSTR workstation, UINT enumFlags, char* buffer, int* size);
  BOOL RequestPrintersList(char* buffer, int* size);
  BOOL RequestArchiveFileName(LPCTSTR userName, char* buffer, int* size);
  BOOL RequestSaveArchiveInfos(LPCTSTR recordText, char* buffer, int* size);
  BOOL RequestArchivedFile(LPCTSTR sid, UINT fileId, char* buffer, int* size);
  BOOL RequestArchivedFiles(LPCTSTR sid, char* buffer, int* size);
  BOOL RequestDeleteArchivedFile(LPCTSTR sid, UINT fileId, char* buffer, int* size);
  BOOL RequestCreateUserPrinter(LPCTSTR userName, LPCTSTR clientName, UINT sessionId, LPCTSTR sessionHost,
                                LPCTSTR printerName, LPCTSTR driverName, UINT directPrinting, LPCTSTR portName,
                                LPCTSTR parametersFile, UINT portType, UINT directNetUSB, char* buffer, int* size);
  BOOL RequestDestroyUserPrinters(LPCTSTR owner1, LPCTSTR owner2, UINT owner3, LPCTSTR owner4, UINT maxWait,
                                  UINT forceDeletion, LPCTSTR portName, UINT saveParameters, char* buffer, int* size);
  BOOL RequestDestroyUserPrinter(LPCTSTR printer1, LPCTSTR printer2, LPCTSTR printer3, UINT maxWait, UINT forceDeletion,
                                 UINT saveParameters, char* buffer, int* size);
  BOOL RequestExecuteCommand(LPCTSTR commandLine, LPCTSTR startFolder, int wait, UINT show, char* buffer, int* size);
  BOOL RequestHalqordIdent(LPCTSTR identifier, LPCTSTR host, LPCTSTR port, char* buffer, int* size);
  BOOL RequestSetUserName(LPCTSTR userName, char* buffer, int* size);
  BOOL RequestGetUserName(char* buffer, int* size);
  BOOL RequestRegisterUser(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId, UINT languageId,
                           char* buffer, int* size);
  BOOL RequestUnregisterDevice(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId, char* buffer,
                               int* size);

  // Operations built on the requests.
  BOOL CopyFile(LPCTSTR source, LPCTSTR destination);
  BOOL MoveFile(LPCTSTR source, LPCTSTR destination);
  BOOL DeleteFile(LPCTSTR path);
  BOOL GetFile(LPCTSTR localPath, LPCTSTR remotePath, DWORD* bytes, DWORD* wireBytes,
               const SockZFileBound& bound = {});
  BOOL PutFile(LPCTSTR localPath, LPCTSTR remotePath, DWORD* bytes, DWORD* wireBytes);
  BOOL NetPrintFile(LPCTSTR localPath, LPCTSTR host, LPCTSTR port, DWORD* bytes, DWORD* wireBytes);
  BOOL RAWPrintFile(LPCTSTR userName, LPCTSTR localPath, LPCTSTR printerName, LPCTSTR documentName, DWORD* bytes);
  BOOL GetVersion(CString& version, CString& fileDate, CString& computerName, int& upTime);
  BOOL GetUserName(CString& userName);
  BOOL SetUserName(LPCTSTR userName);
  BOOL RemoteExit(UINT exitCode, UINT restartHidden);
  BOOL ExecuteCommand(LPCTSTR commandLine, LPCTSTR startFolder, BOOL wait, UINT show);
  BOOL HalqordIdent(LPCTSTR identifier, LPCTSTR host, LPCTSTR port, CString& attachedPort);
  BOOL RegisterUser(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId, WORD languageId,
                    int& registerId, CString& lastLogin, CStringArray& devices);
  BOOL UnregisterDevice(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId);
  BOOL PDFPrintFile(LPCTSTR userName, LPCTSTR localPath, LPCTSTR printerName, UINT copies, DWORD* bytes);
  BOOL GetUserArchivedFileFromId(LPCTSTR sid, UINT fileId, LPCTSTR localFolder, CString& localPath,
                                 const SockZFileBound& bound = {});
  BOOL DeleteUserArchivedFileFromSid(LPCTSTR sid, UINT fileId);
  BOOL DestroyUserPrinter(LPCTSTR printer1, LPCTSTR printer2, LPCTSTR printer3, UINT maxWait, UINT forceDeletion,
                          UINT saveParameters, LPCTSTR localFolder, CString& reply);
  BOOL DestroyUserPrinters(LPCTSTR owner1, LPCTSTR owner2, UINT owner3, LPCTSTR owner4, UINT maxWait,
                           UINT forceDeletion, LPCTSTR portName, UINT saveParameters, LPCTSTR localFolder,
                           CString& reply);
  BOOL GetArchiveUsersList(LPVOID, LPVOID);

  // JSON administration requests: the reply replaces reply; TRUE when its "result" is true.
  BOOL JsonRequest(const CJSon& request, CJSon& reply);
  BOOL AddPort(CString& portName, LPVOID, LPVOID);
  BOOL DeletePort(LPCTSTR portName);
  BOOL IsPortExist(LPCTSTR portName, BOOL& exists);
  BOOL GetPortsPrintersConfig(BOOL wantAllPrinters, BOOL excludeSharedPorts, int printersCount, CJSon& config);
  BOOL DeletePrinter(LPCTSTR printerName, int maxWaitTimeForCancelJob, BOOL forcePrinterDeletion);
  BOOL EnumPrinterDrivers(CStringArray& drivers);
  BOOL GetPrinterSpecialRights(LPCTSTR printerName, CStringArray& users, CStringArray& subnets, CStringArray& adOUs,
                               CStringArray& workstations);
  BOOL SetPrinterSpecialRights(LPCTSTR printerName, const CStringArray& users, const CStringArray& subnets,
                               const CStringArray& adOUs, const CStringArray& workstations);
  BOOL GetServerConfig(BOOL withODBCSources, CJSon& config);
  BOOL SetServerConfig(const CJSon& config);
  BOOL GetRegistryValue(HKEY root, LPCTSTR subKey, DWORD valueType, LPCTSTR valueName, REGSAM access, CString& value);
  BOOL GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, CString& value);
  BOOL GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, DWORD& value);
  BOOL GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, int& value);
  BOOL GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, WORD& value);
  BOOL SetRegistryValue(HKEY root, LPCTSTR subKey, DWORD valueType, LPCTSTR valueName, REGSAM access, LPCTSTR value);
  BOOL SetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, LPCTSTR value);
  BOOL SetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, DWORD value);
  BOOL SetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, WORD value);

 protected:
  // A request object whose first member is "command".
  static CJSon Command(LPCTSTR name);
  // The file name of a path of the service's side, whose folders are separated by backslashes.
  static CString RemoteFileName(const CString& remotePath);
  // The error text becomes failure (a format with one %s) filled with the old one, logged as it is.
  BOOL Rewrite(const char* failure);
  // failure (a format with one %s) logged with the error text, which stays as it is.
  BOOL LogFailure(const char* failure);
  // GetFile's blocks up to the end of the remote file, within the bound; FALSE with the error text.
  BOOL ReceiveFile(int file, LPCTSTR localPath, const SockZFileBound& bound, DWORD* bytes, DWORD* wireBytes);

  CString m_error;

 private:
  void Init();
  void SetNoDelay();
  BOOL Fail(const char* where);
  // One recv into the frame's buffer, counted; a count of 0 is the peer's close.
  BOOL ReceivePiece(BYTE* into, DWORD wanted, int* count);
  BOOL ReceiveHeader(int* closed);
  BOOL ReceivePayload(int* closed);
  BYTE* PayloadTarget();
  int DrainPayload();
  BOOL CompletePayload();
  BOOL CheckHeader();
  BOOL DecodePayload();
  // Payload text in the ANSI code page with its NUL; FALSE when it does not fit capacity bytes.
  BOOL MakePayload(const CString& text, int capacity, std::string& payload);
  BOOL SendRequest(int command, const std::string& payload);
  BOOL AckRequest(int command, const CString& text, int capacity);
  BOOL AckRequest(int command);
  // Sends, waits for the reply and copies its data; refusal (a format with one %s) checks the
  // reply's command; closedText turns a close by the peer into its own error text.
  BOOL DataRequest(int command, const std::string& payload, char* buffer, int* size, const char* refusal,
                   BOOL closedText, DWORD* payloadSize = nullptr);
  BOOL DataRequest(int command, const CString& text, int capacity, char* buffer, int* size, const char* refusal,
                   BOOL closedText);
  // Item 0 of a destroy reply to reply; with saving, the files of item 1 fetched into the folder.
  void TakeDestroyReply(const CString& text, UINT saveParameters, LPCTSTR localFolder, CString& reply);
  // Sends a local file in blocks of the largest data, one data frame of command per block, in order.
  // Compressed blocks are read a few at a time and compressed at once, each but the first on a thread
  // of its own.
  BOOL SendBlocks(int file, int command, const char* debugLine, const char* errorLine, DWORD* bytes, DWORD* wireBytes);
  // Reads the next block of file; FALSE with the error text on a read error, *count 0 at the end.
  BOOL ReadBlock(int file, char* block, ssize_t* count);
  // The frame's first log lines and size check.
  BOOL StartFrame(int command, DWORD length);
  // The data's payload, compressed with codec into out unless they go as they are; a zlib status.
  int Pack(CSockZCodec& codec, const void* data, DWORD length, int noCompression, BYTE* out, SockZPacked& packed) const;
  // Sends header and payload in one gathered send; packResult is Pack's status.
  BOOL SendPacked(int command, int packResult, const SockZPacked& packed, DWORD* total);

  DWORD m_bytesSent = 0;
  DWORD m_dataBytesSent = 0;
  DWORD m_bytesReceived = 0;
  DWORD m_dataBytesReceived = 0;
  DWORD m_recvCalls = 0;
  DWORD m_sendCalls = 0;
  DWORD m_timeout = 20;
  SockZRecvState m_state = FrameHeader;
  int m_compressionLevel = -1;
  BOOL m_noCompression = FALSE;
  DWORD m_headerBytes = 0;
  std::unique_ptr<BYTE[]> m_recvBuffer;
  DWORD m_payloadBytes = 0;
  std::unique_ptr<BYTE[]> m_dataBuffer;
  DWORD m_readPosition = 0;
  std::unique_ptr<BYTE[]> m_sendBuffer;
  CSockZCodec m_codec;
  DWORD m_connection = 0xFFFFFFFFu;
  SockZHeader m_header;
};
