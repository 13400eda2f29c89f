#include "productcommon/common/ArchiveFileInfos.h"

CString CArchiveFileInfos::ToText() const {
  CString text;
  text.AppendFormat("%s=%s|", "SID", SID.GetString());
  text.AppendFormat("%s=%s|", "Owner", OwnerName.GetString());
  text.AppendFormat("%s=%s|", "Server", ServerName.GetString());
  text.AppendFormat("%s=%s|", "Printer", PrinterName.GetString());
  text.AppendFormat("%s=%s|", "Document", DocumentName.GetString());
  text.AppendFormat("%s=%s|", "OriginalFileName", OriginalFileName.GetString());
  text.AppendFormat("%s=%s|", "ArchiveFileName", ArchiveFileName.GetString());
  text.AppendFormat("%s=%u|", "ArchiveFileSize", FileSize);
  text.AppendFormat("%s=%04d/%02d/%02d %02d:%02d:%02d|", "ArchiveDate", Year, Month, Day, Hour, Minute, Second);
  text.AppendFormat("%s=%u|", "NotifyUser", NotifyUser);
  text.AppendFormat("%s=%u|", "PageCount", PageCount);
  return text;
}
