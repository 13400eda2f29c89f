/*
 * Checks which printer names come back when local printers are filtered by the port monitor behind
 * their ports. A table of monitor names and flags runs against three printers spread over the
 * ports of two monitors.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

class MonitorPrinterNamesTest : public SpoolerFixture {};

TEST_F(MonitorPrinterNamesTest, OnlyThePrintersOfTheMonitorsPorts) {
  std::string file = m_root / "out.prn";
  AddLocalPort(file);
  // Each call adds one more port, so the printers below can name TRVNL1: and TRVNL2:.
  ASSERT_TRUE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
  ASSERT_TRUE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
  AddTestPrinter("Zeta", "TRVNL1:");
  AddTestPrinter("Alpha", file);
  // Pooled over a port of each monitor, it is expected under both; the lower-case port name must
  // still match.
  AddTestPrinter("Pooled", file + ", trvnl2:");

  struct Case {
    const char* monitor;
    DWORD flags;
    std::vector<CString> names;
  };
  const Case cases[] = {
      {nullptr, PRINTER_ENUM_LOCAL, {"Alpha", "Pooled", "Zeta"}},
      {"", PRINTER_ENUM_LOCAL, {"Alpha", "Pooled", "Zeta"}},
      {"trovanel monitor", PRINTER_ENUM_LOCAL, {"Pooled", "Zeta"}},
      {"Local Port", PRINTER_ENUM_LOCAL, {"Alpha", "Pooled"}},
      {"No Such Monitor", PRINTER_ENUM_LOCAL, {}},
      {nullptr, PRINTER_ENUM_NETWORK, {}},
  };
  for (const Case& c : cases) {
    CStringArray names;
    // The stale name must be gone afterwards.
    names.Add("left over");
    EXPECT_TRUE(CPrinterConfig::EnumMonitorPrinterNames(names, c.monitor, c.flags));
    EXPECT_EQ(std::vector<CString>(names.begin(), names.end()), c.names) << (c.monitor ? c.monitor : "(none)");
  }
}

}  // namespace
