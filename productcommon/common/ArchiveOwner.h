// An owner of the archive (a Windows account found by its SID) with its ten mobile-device slots, as
// the archive database gives them back.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CArchiveOwner {
 public:
  // One device slot: "deviceid0" to "deviceid9"; free while its device id is empty.
  class CDevice {
   public:
    CString SlotName;
    CString OS;
    CString DeviceId;
    CString LastConnection;  // "yyyy/mm/dd hh:mm:ss", local time
  };
  class CDevices : public CArray<CDevice> {};

  DWORD OwnerId = 0;
  CString OwnerName;
  CString SID;
  CDevices Devices;
  CString CreationDate;  // as the database gave them
  CString LastLogin;
  WORD LanguageId = 0xFFFF;  // a Windows LANGID; 0xFFFF: none
};

class CArchiveOwners : public CArray<CArchiveOwner> {};
