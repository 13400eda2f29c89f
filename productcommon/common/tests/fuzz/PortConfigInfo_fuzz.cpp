// Port configuration records as a monitor answers them: any bytes are read or refused, and what is
// read is written back to the same values.
#include <cstdint>
#include <string>

#include "productcommon/common/PortConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string record(reinterpret_cast<const char*>(data), size);
  CString name, description, hosts, printer, identifier;
  int type = 0, bandwidth = 0;
  BOOL net = FALSE, local = FALSE, noCompression = FALSE, archived = FALSE, dynamic = FALSE, spool = FALSE;
  if (!CPortConfig::ParsePortConfigInfo(record, name, type, description, net, local, noCompression, hosts, printer,
                                        archived, bandwidth, dynamic, identifier, spool)) {
    return 0;
  }
  TPortConfigInfo info;
  if (!CPortConfig::FillPortConfigInfo(info, name, type, description, net, local, noCompression, hosts, printer,
                                       archived, bandwidth, dynamic, identifier, spool)) {
    return 0;  // a text that fills its field to the end has no room for its NUL
  }
  CString name2, description2, hosts2, printer2, identifier2;
  int type2 = 0, bandwidth2 = 0;
  BOOL net2, local2, noCompression2, archived2, dynamic2, spool2;
  CPortConfig::ParsePortConfigInfo(info.Bytes, name2, type2, description2, net2, local2, noCompression2, hosts2,
                                   printer2, archived2, bandwidth2, dynamic2, identifier2, spool2);
  if (name2 != name || description2 != description || hosts2 != hosts || printer2 != printer ||
      identifier2 != identifier || type2 != type || bandwidth2 != bandwidth) {
    __builtin_trap();
  }
  return 0;
}
