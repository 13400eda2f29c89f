/*
 * Builds column type texts from the mapping. The first entry of the type decides: "VARCHAR"
 * needing a size gives "VARCHAR(50)" for 50.
 */
#include "commonlibcpp/odbc/DBMSDataTypes.h"

namespace ODBC {

CString CDBMSDataTypes::GetTypeText(int type, int size) const {
  for (const CDBMSDataType& entry : *this) {
    if (entry.Type != type) continue;
    if (!entry.NeedSize) return entry.Name;
    if (size < 0) return FormatString("[DataType %d need size to be defined]", type);
    return FormatString("%s(%d)", entry.Name.GetString(), size);
  }
  return FormatString("[DataType %d not set]", type);
}

}  // namespace ODBC
