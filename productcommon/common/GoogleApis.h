// Push notifications to Android devices through the legacy Firebase HTTP interface (an https URL
// whose path is "/fcm/send"; its operator has retired it, so the print service's URL is a setting of
// the caller). The server key travels in the Authorization header, which the HTTP client masks in its
// dumps; it is never logged here.
#pragma once

#include "commonlibcpp/net/HTTPEx.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CGoogleApis : public CHTTPEx {
 public:
  // {"to": id, "notification": {"body": text}}
  BOOL SendNotification(LPCTSTR url, LPCTSTR serverKey, LPCTSTR registrationId, LPCTSTR text, CString& error);
  // {"registration_ids": [id], "data": {"message": text}}
  BOOL SendDataNotification(LPCTSTR url, LPCTSTR serverKey, LPCTSTR registrationId, LPCTSTR text, CString& error);

 private:
  BOOL Send(LPCTSTR url, LPCTSTR serverKey, LPCTSTR registrationId, const CString& json, CString& error);
};
