// What the archiving client page edits, without a display: "TrovanelArcServerHostname" of the section
// "PPArchiveClient", and the test that the archive server's print service answers its version request.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"

#define IDC_ARCHIVE_SERVER_HOST 1163
#define IDC_ARCHIVE_TEST_SERVER 1165

class CArchiveClientValues {
 public:
  CString m_serverHost;

  void Load(const CJSon& section);
  void Save(CJSon& section) const;
  // The host and the port (4558 when none is given) asked for the service's version within 60 s; the
  // outcome's text.
  BOOL TestServer(CString& result) const;
};
