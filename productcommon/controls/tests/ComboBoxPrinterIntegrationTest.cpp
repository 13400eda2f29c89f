// The printer box against a cupsd of the test's own: its queue is one of the local printers.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/controls/ComboBoxPrinter.h"

class ComboBoxPrinterIntegrationTest : public SpoolerFixture {};

TEST_F(ComboBoxPrinterIntegrationTest, ListsTheQueuesOfCupsWithTheSpoolersPrinters) {
  // Held in an optional so that the test can stop the server midway with reset().
  std::optional<CupsServer> cups(std::in_place);
  ASSERT_TRUE(cups->Running());
  // libcups has to be pointed at this server before the first printer query, or the queues would
  // come from another server.
  setenv("CUPS_SERVER", cups->Address().c_str(), 1);
  cupsSetServer(cups->Address().c_str());
  AddLocalPort(m_root.Path() + "/out.prn");
  AddTestPrinter("Alpha", m_root.Path() + "/out.prn");

  CStringArray names;
  ASSERT_TRUE(CComboBoxPrinter::GetLocalPrinterNames(names, FALSE));
  std::set<std::string> found;
  for (int i = 0; i < names.GetSize(); ++i) found.insert(names[i].str());
  // Compared as a set, so the order of the two sources does not matter.
  EXPECT_EQ(found, (std::set<std::string>{"Alpha", "testq"}));

  CComboBoxPrinter box;
  box.FillWithLocalPrinters("TESTQ", CStringArray(), FALSE);
  EXPECT_EQ(box.GetSelectedPrinter(), "testq");
  EXPECT_FALSE(box.HasPrinterListChanged(FALSE));
  // The box still holds testq while a fresh query finds Alpha alone, so the lists differ.
  cups.reset();
  EXPECT_TRUE(box.HasPrinterListChanged(FALSE)) << "the queue is gone with its server";
}
