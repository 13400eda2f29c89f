/*
 * Keeps the archive server's host between its JSON section and the page, and tests it over a
 * connection opened just for that test. The test has two stages, connecting and asking for the
 * version, and each has its own failure text.
 */
#include "console/ui/ArchiveClientValues.h"

#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"

void CArchiveClientValues::Load(const CJSon& section) { m_serverHost = JSonGetTrovanelArcServerHostname(section); }

void CArchiveClientValues::Save(CJSon& section) const { JSonSetTrovanelArcServerHostname(section, m_serverHost); }

BOOL CArchiveClientValues::TestServer(CString& result) const {
  CTrovanelSockZ connection;
  // Set before Connect, so that the limit is in place for the connection attempt too.
  connection.SetTimeout(60);
  // "host[:port]", the service's port 4558 when none is given.
  if (!connection.Connect(m_serverHost)) {
    result.Format("Unable to connect to '%s' (%s)", m_serverHost.GetString(), connection.GetErrorText().GetString());
    return FALSE;
  }
  CString version, fileDate, computer;
  int upTime = 0;
  // The call fills four values, of which only the version and the file date are shown.
  BOOL answered = connection.GetVersion(version, fileDate, computer, upTime);
  if (answered) {
    result.Format("Connection to '%s' (version:%s [%s]) ok!", m_serverHost.GetString(), version.GetString(),
                  fileDate.GetString());
  } else {
    result.Format("Unable to get server version (%s)", connection.GetErrorText().GetString());
  }
  // Closed only after the result is formatted, since a failed request takes its reason from this
  // connection.
  connection.Close();
  return answered;
}
