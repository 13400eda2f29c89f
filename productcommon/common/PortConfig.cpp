#include "productcommon/common/PortConfig.h"

namespace {

struct PortTypeRow {
  int id;
  const char* name;
};

const PortTypeRow kPortTypes[] = {
    {0, "TrovanelNull"},    {21, "QorLPD"},          {1, "TrovanelThin"},       {2, "TrovanelPDF"},
    {3, "TrovanelMapping"}, {4, "TrovanelD"},        {6, "TrovanelS"},          {7, "TrovanelChannel"},
    {8, "TrovanelArchive"}, {9, "TrovanelThinDirect"}, {10, "TrovanelThinMappingDirect"},
};

}  // namespace

CString CPortConfig::GetPortTypeName(int portType) {
  for (const PortTypeRow& row : kPortTypes) {
    if (row.id == portType) return row.name;
  }
  return "[Unknown port type]";
}
