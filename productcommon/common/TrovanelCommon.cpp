#include "productcommon/common/TrovanelCommon.h"

void CTrovanelCommon::SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port) {
  CString all(text);
  port = defaultPort;
  int colon = all.Find(':');
  if (colon < 0) {
    host = all;
    return;
  }
  host = all.Left(colon);
  int next = all.Find(':', colon + 1);
  port = next < 0 ? all.Mid(colon + 1) : all.Mid(colon + 1, next - colon - 1);
}
