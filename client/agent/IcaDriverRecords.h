// The records and procedures through which an ICA client and its virtual drivers talk, declared by us
// (no ICA client SDK exists on this system). Shared by every ICA driver of the agent and by the test
// host that plays the ICA client. The layouts are native 64-bit ones: every pointer is 8 bytes, so the
// offsets differ from the 32-bit client's (docs/architecture.md lists both); the module information
// that DriverInfo writes holds no pointer and keeps its byte layout.
//
// The ICA client loads a driver, calls its export Load with a DLLLINK and then calls the driver's
// procedures from that link's table, one at a time from its own thread, each with the driver's VD.
// The driver reaches the winstation driver (WD) through VD::pWdLink's table: it opens its channel with
// the query WdOpenVirtualChannel and registers its write hook with WdVirtualWriteHook, which hands back
// the output-buffer procedures its replies go out through.
#pragma once

#include <cstddef>
#include <cstdint>

// Status codes.
#define CLIENT_STATUS_SUCCESS 0
#define CLIENT_STATUS_NO_DATA 21        // DriverPoll: nothing (more) to send
#define CLIENT_ERROR_NO_OUTBUF 30       // the output buffer could not be reserved
#define CLIENT_ERROR_BUFFER_TOO_SMALL 1004

// Slots of a procedure table (a driver's and the WD's alike).
#define DLL__LOAD 0
#define DLL__UNLOAD 1
#define DLL__OPEN 2
#define DLL__CLOSE 3
#define DLL__INFO 4
#define DLL__POLL 5
#define DLL__QUERYINFORMATION 6
#define DLL__SETINFORMATION 7
#define DLL__GETLASTERROR 8
#define DLL__COUNT 9
// The WD calls a driver makes.
#define WDxQUERYINFORMATION DLL__QUERYINFORMATION
#define WDxSETINFORMATION DLL__SETINFORMATION

// WD information classes.
enum WDINFOCLASS : int32_t {
  WdVirtualWriteHook = 10,
  WdOpenVirtualChannel = 33,
};

// A table procedure: (the callee's data: a driver's VD or the WD's data, a record, a size word).
typedef int32_t (*PDLLPROCEDURE)(void* pData, void* pParam, uint16_t* puiSize);

// The ICA client's configuration access, handed to the driver at Load (the INI-style settings of its
// connection). Each returns the number of bytes written (string) or the value (int).
typedef int32_t (*PICAGETPROFILEINT)(const char* section, const char* key, int32_t defaultValue);
typedef int32_t (*PICAGETPROFILESTRING)(const char* section, const char* key, const char* defaultValue,
                                        char* buffer, int32_t bufferSize);

// The link between the ICA client and one loaded library. For a driver, Load fills ProcCount and
// pProcedures; the ICA client has filled the configuration access before. For the WD, pData is what
// its procedures take first.
struct DLLLINK {
  uint16_t ProcCount;
  uint16_t Reserved[3];
  PDLLPROCEDURE* pProcedures;
  void* pData;
  PICAGETPROFILEINT pGetProfileInt;
  PICAGETPROFILESTRING pGetProfileString;
};
typedef DLLLINK* PDLLLINK;

// The export every driver has.
typedef int32_t (*PLOADPROCEDURE)(PDLLLINK pLink);
#define ICA_DRIVER_LOAD_NAME "Load"

// The driver's own record, given to every procedure and to the write hook.
struct VD {
  uint32_t ChannelMask;
  uint32_t Reserved1;
  PDLLLINK pWdLink;
  int32_t LastError;
  uint32_t Reserved2;
  void* pPrivate;
};
typedef VD* PVD;

// Given to DriverOpen; the driver sets ChannelMask.
struct VDOPEN {
  void* pConfig;
  PDLLLINK pWdLink;
  uint32_t ChannelMask;
  uint32_t Reserved1;
  void* pReserved;
};

// Given to DriverInfo: the buffer the module information goes into and its size.
struct VDINFO {
  uint8_t* pBuffer;
  uint16_t ByteCount;
};
// The module information (48 bytes, no pointer): offsets and values.
#define VDINFO_MODULE_SIZE 48
#define VDINFO_OFFSET_LENGTH 0       // 16-bit: 48
#define VDINFO_OFFSET_VERSION_L 3    // byte: 3
#define VDINFO_OFFSET_VERSION_H 4    // byte: 1
#define VDINFO_OFFSET_FLAGS 5        // byte: 1
#define VDINFO_OFFSET_NAME 19        // text: empty (one NUL)
#define VDINFO_OFFSET_CHANNEL_MASK 36  // 32-bit: VD::ChannelMask
#define VDINFO_OFFSET_OPTIONS 40     // 16-bit: 0

// Given to DriverGetLastError.
#define VDLASTERROR_MESSAGE_SIZE 64
struct VDLASTERROR {
  int32_t Error;
  char Message[VDLASTERROR_MESSAGE_SIZE];
};

// WD queries and sets (size word: sizeof the record).
struct WDQUERYINFORMATION {
  WDINFOCLASS WdInformationClass;
  uint32_t Reserved;
  void* pWdInformation;
  uint16_t WdInformationLength;
  uint16_t WdReturnLength;
};
struct WDSETINFORMATION {
  WDINFOCLASS WdInformationClass;
  uint32_t Reserved;
  void* pWdInformation;
  uint16_t WdInformationLength;
};

// WdOpenVirtualChannel: the driver names the channel, the WD fills its number.
struct OPENVIRTUALCHANNEL {
  const char* pVCName;
  uint16_t Channel;
};

// The write hook: the WD calls it with each whole message of the channel.
typedef int32_t (*PVDWRITEPROCEDURE)(void* pVd, uint16_t uChan, uint8_t* pBuf, uint16_t Length);

// Output-buffer procedures, each taking the WD data first.
typedef int32_t (*POUTBUFRESERVEPROC)(void* pWdData, uint16_t ByteCount);
typedef int32_t (*POUTBUFAPPENDPROC)(void* pWdData, const uint8_t* pData, uint16_t ByteCount);
typedef int32_t (*POUTBUFWRITEPROC)(void* pWdData);
typedef int32_t (*PAPPENDVDHEADERPROC)(void* pWdData, uint16_t Channel, uint16_t ByteCount);

// WdVirtualWriteHook: the driver gives Type, pVdData and pProc; the WD fills the rest.
struct VDWRITEHOOK {
  uint16_t Type;  // the channel number
  uint16_t Reserved1[3];
  void* pVdData;
  PVDWRITEPROCEDURE pProc;
  void* pWdData;
  POUTBUFRESERVEPROC pOutBufReserveProc;
  POUTBUFAPPENDPROC pOutBufAppendProc;
  POUTBUFWRITEPROC pOutBufWriteProc;
  PAPPENDVDHEADERPROC pAppendVdHeaderProc;
  uint8_t Reserved2[8];
};

static_assert(sizeof(VD) == 32 && offsetof(VD, LastError) == 16 && offsetof(VD, pPrivate) == 24);
static_assert(sizeof(VDOPEN) == 32 && offsetof(VDOPEN, ChannelMask) == 16);
static_assert(sizeof(OPENVIRTUALCHANNEL) == 16 && offsetof(OPENVIRTUALCHANNEL, Channel) == 8);
static_assert(sizeof(WDQUERYINFORMATION) == 24 && sizeof(WDSETINFORMATION) == 24);
static_assert(sizeof(VDWRITEHOOK) == 72 && offsetof(VDWRITEHOOK, pWdData) == 24 &&
              offsetof(VDWRITEHOOK, pAppendVdHeaderProc) == 56);
