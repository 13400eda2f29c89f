// The ports and printers lists, the port, type, driver, identifier and address boxes and the bandwidth
// rows, through their cells and entries (no display).
#include <gtest/gtest.h>

#include "console/ui/ComboBoxHalqordIdent.h"
#include "console/ui/ComboBoxLocalIPAddress.h"
#include "console/ui/ComboBoxPortName.h"
#include "console/ui/ComboBoxPortType.h"
#include "console/ui/ComboBoxPrinterDrivers.h"
#include "console/ui/ListCtrlPorts.h"
#include "console/ui/ListCtrlPortsBandwidth.h"
#include "console/ui/ListCtrlPrinters.h"
#include "console/ui/ListSelection.h"
#include "console/ui/PortBandwidthSettingsDlg.h"

namespace {

// Joins a row's cells with '|' so that one comparison covers every column; empty cells show as
// adjacent bars.
CString Row(const CListCells& cells, int item) {
  CString text;
  for (int column = 0; column < cells.GetColumnCount(); ++column) {
    if (column) text += "|";
    text += cells.GetCellText(item, column);
  }
  return text;
}

// A port record with the fields a case names, the others as a new record has them.
TPort Port(const char* name, int type, const char* description = "", const char* hosts = "", const char* printer = "") {
  TPort port;
  port.PortName = name;
  port.PortType = type;
  port.Description = description;
  port.RemoteHost = hosts;
  port.RemotePrinter = printer;
  return port;
}

// The entries' texts in the order the box holds them, so a comparison checks sorting as well as
// content.
std::vector<CString> Texts(const CComboModel& model) {
  std::vector<CString> texts;
  for (int i = 0; i < model.GetCount(); ++i) texts.push_back(model.GetEntry(i).text);
  return texts;
}

TEST(PortsControlsTest, PortsListShowsEachPortAndSelectsByExactName) {
  // The records leave out different fields on purpose: the first is nearly full, the second has a
  // dynamic identifier beside its host, and the third has just a name and a type without a label.
  CJSon ports(R"([
    {"name":"TRV1:","PortType":4,"RemoteHost":"h1:4558,h2","RemotePrinter":"HP","MaxBandwidth":4294967295,
     "Archived":true,"Description":"first"},
    {"name":"TRV2:","PortType":6,"DynamicHosting":true,"DynamicIdentifier":"ID-7","RemoteHost":"h3","Leased":true},
    {"name":"TRV3:","PortType":55}])");
  CListCells cells;
  // The columns go in before the rows, because a row's cells are made for the columns that exist
  // when it is inserted.
  CListCtrlPorts::Columns().InsertInto(cells, 9);
  ASSERT_EQ(8, cells.GetColumnCount());
  EXPECT_EQ(CString("BandWidth management"), cells.GetColumn(4).title);

  CListCtrlPorts::FillCells(cells, ports, "TRV2:");
  ASSERT_EQ(3, cells.GetItemCount());
  // The largest DWORD, 4294967295, is displayed as -1. The '*' after it marks an archived port.
  EXPECT_EQ(CString("TRV1:|TrovanelD|h1:4558,h2|HP|-1|*||first"), Row(cells, 0));
  // The identifier "ID-7" replaces host "h3", and a missing MaxBandwidth shows as 0. The '*' is
  // one column further right than above because it marks a leased port.
  EXPECT_EQ(CString("TRV2:|TrovanelS|ID-7||0||*|"), Row(cells, 1));
  EXPECT_EQ(CString("TRV3:|[Unknown port type]|||0|||"), Row(cells, 2));
  EXPECT_EQ(CString("TRV2:"), GetSelectedItemText(cells));

  // A refill keeps nothing of the old rows; the name is compared with case.
  CListCtrlPorts::FillCells(cells, ports, "trv2:");
  EXPECT_EQ(3, cells.GetItemCount());
  EXPECT_EQ(CString(""), GetSelectedItemText(cells));
  // With no row selected this changes nothing, which the first cell confirms below.
  SetSelectedItemText(cells, "ignored");
  EXPECT_EQ(CString("TRV1:"), cells.GetCellText(0, 0));
}

TEST(PortsControlsTest, PrintersListKeepsItsColumnNumbersWithoutThePortColumn) {
  CJSon printers(R"([{"name":"P1","portName":"TRV1:","portTypeStr":"TrovanelD","localPrinterName":"Local",
    "comment":"c","location":"l","driverName":"Raw Driver"}])");
  // Without the port column the list still has six columns; column 1 merely gets width 0. Code
  // that addresses cells by number therefore works in both forms.
  for (BOOL withPort : {TRUE, FALSE}) {
    CListCells cells;
    CListCtrlPrinters::InitCells(cells, 12, withPort);
    ASSERT_EQ(6, cells.GetColumnCount());
    EXPECT_EQ(withPort ? 170 : 0, cells.GetColumn(1).width);
    EXPECT_EQ(CString("Port"), cells.GetColumn(1).title);
    CListCtrlPrinters::FillCells(cells, printers, "P1");
    ASSERT_EQ(1, cells.GetItemCount());
    // The port cell joins the port's name with its type in square brackets.
    EXPECT_EQ(CString("P1|TRV1: [TrovanelD]|Local|c|l|Raw Driver"), Row(cells, 0));
    EXPECT_EQ(CString("P1"), GetSelectedItemText(cells));
    // The new text goes into column 0 of the selected row, so the name shown changes.
    SetSelectedItemText(cells, "P1 renamed");
    EXPECT_EQ(CString("P1 renamed"), cells.GetCellText(0, 0));
  }

  CPrinterArray list;
  TPrinter printer;
  printer.PrinterName = "Q";
  printer.Comment = "comment";
  printer.Location = "where";
  printer.DriverName = "drv";
  list.Add(printer);
  CListCells cells;
  CListCtrlPrinters::InitCells(cells, 9, TRUE);
  // Rows made from printer records leave the port cell empty, without brackets, when the record
  // has no port, and no row is selected.
  CListCtrlPrinters::AppendCells(cells, list);
  EXPECT_EQ(CString("Q|||comment|where|drv"), Row(cells, 0));
  EXPECT_EQ(-1, cells.GetFirstSelectedItem());
}

TEST(PortsControlsTest, PortBoxEntriesAndTheChosenPortByItsRecord) {
  struct Case {
    TPort port;
    const char* text;
  };
  TPort dynamic = Port("TRV2:", 6, "d", "h9"), archived = Port("TRV5:", 8);
  dynamic.DynamicHosting = TRUE;
  dynamic.DynamicIdentifier = "ID-7";
  archived.Archived = TRUE;
  for (const Case& c : {
           // The full form is the name, the printer, the hosts and description in parentheses, and
           // the type in braces. Parts that are empty disappear with their brackets, down to
           // "TRV4: {TrovanelThin}".
           Case{Port("TRV1:", 4, "desc", "h1,h2", "HP"), "TRV1: HP (h1,h2/desc) {TrovanelD}"},
           // The identifier stands for the hosts; the '/' follows the hosts text all the same.
           Case{dynamic, "TRV2: (ID-7/d) {TrovanelS}"},
           Case{Port("TRV3:", 1, "desc"), "TRV3: (desc) {TrovanelThin}"},
           Case{Port("TRV4:", 1), "TRV4: {TrovanelThin}"},
           Case{archived, "TRV5: {TrovanelArchive} - Archived"},
       }) {
    EXPECT_EQ(CString(c.text), CComboBoxPortName::EntryText(c.port));
  }

  // Sorted as the box shows them; a name with a blank is read back whole with its own type.
  CPortArray ports;
  // Added in reverse order, so the expected texts show that the entries are sorted and not left as
  // added.
  ports.Add(Port("b port", 9));
  ports.Add(Port("A", 1));
  BOOL direct = FALSE;
  // The last argument receives whether the selected port is of the direct type, here type 9.
  CComboModel model = CComboBoxPortName::Entries(ports, "b port", &direct);
  EXPECT_EQ((std::vector<CString>{"A {TrovanelThin}", "b port {TrovanelThinDirect}"}), Texts(model));
  EXPECT_TRUE(direct);
  // Stops the test on a null result, since the next lines dereference the pointer.
  ASSERT_NE(nullptr, CComboBoxPortName::SelectedPort(model, ports));
  EXPECT_EQ(CString("b port"), CComboBoxPortName::SelectedPort(model, ports)->PortName);
  EXPECT_EQ(9, CComboBoxPortName::SelectedPort(model, ports)->PortType);

  // Port names are compared with case, so nothing is selected. The flag is set back to FALSE from
  // the earlier TRUE, and the chosen port is null.
  model = CComboBoxPortName::Entries(ports, "B PORT", &direct);
  EXPECT_FALSE(direct);
  EXPECT_EQ(nullptr, CComboBoxPortName::SelectedPort(model, ports));
}

TEST(PortsControlsTest, PortTypeBoxOffersTheModulesTypesAndKeepsAStoredOne) {
  struct Case {
    int type;
    // The first three flags decide which types are offered; keep decides whether a type outside
    // them is added as an entry.
    BOOL thin, s, special, keep;
    std::vector<CString> texts;
    int selected;
  };
  const std::vector<CString> sTypes{"QorLPD", "TrovanelD", "TrovanelNull"};
  // 999 is the type read when nothing is selected. With special set, three types are offered;
  // without it "TrovanelD" stands alone, and a stored type 0 comes back as "TrovanelNull" because
  // keep is TRUE.
  for (const Case& c : {
           Case{4, FALSE, TRUE, TRUE, TRUE, sTypes, 4},
           Case{4, FALSE, TRUE, FALSE, TRUE, {"TrovanelD"}, 4},
           // A new port of an S-only service: nothing selected, so nothing can be sent.
           Case{1, FALSE, TRUE, FALSE, FALSE, {"TrovanelD"}, 999},
           // A stored type the box does not offer stays, with its own id.
           Case{0, FALSE, TRUE, FALSE, TRUE, {"TrovanelD", "TrovanelNull"}, 0},
           Case{5, FALSE, TRUE, FALSE, TRUE, {"[Unknown port type]", "TrovanelD"}, 5},
       }) {
    CComboModel model = CComboBoxPortType::Entries(c.type, c.thin, c.s, c.special, c.keep);
    EXPECT_EQ(c.texts, Texts(model)) << c.type;
    EXPECT_EQ(c.selected, CComboBoxPortType::SelectedPortType(model)) << c.type;
  }
  // The thin flag alone offers eight types, type 1 among them, so it is selected even though keep
  // is FALSE.
  CComboModel thin = CComboBoxPortType::Entries(1, TRUE, FALSE, FALSE, FALSE);
  EXPECT_EQ(8, thin.GetCount());
  EXPECT_EQ(CString("TrovanelArchive"), thin.GetEntry(0).text);
  EXPECT_EQ(1, CComboBoxPortType::SelectedPortType(thin));
}

TEST(PortsControlsTest, DriverBoxSelectsWithoutCaseAndKeepsAnUnlistedDriver) {
  CStringArray drivers;
  drivers.Add("Raw Driver");
  drivers.Add("generic");
  // The stored name matches without case, but the text read back is the list's "Raw Driver".
  // Sorting ignores case as well: by byte value 'R' would come before 'g'.
  CComboModel model = CComboBoxPrinterDrivers::Entries(drivers, "RAW DRIVER");
  CString text;
  ASSERT_TRUE(model.GetSelectedText(text));
  EXPECT_EQ(CString("Raw Driver"), text);
  EXPECT_EQ((std::vector<CString>{"generic", "Raw Driver"}), Texts(model));

  // A driver missing from the list becomes a third entry and is selected, so saving the dialog
  // unchanged keeps it.
  model = CComboBoxPrinterDrivers::Entries(drivers, "Gone Driver");
  ASSERT_TRUE(model.GetSelectedText(text));
  EXPECT_EQ(CString("Gone Driver"), text);
  EXPECT_EQ(3, model.GetCount());
  // An empty driver name adds and selects nothing.
  EXPECT_EQ(-1, CComboBoxPrinterDrivers::Entries(drivers, "").GetSelection());
}

TEST(PortsControlsTest, IdentifierBoxKeepsWholeRecordsAndGivesTheirAddress) {
  CHalqordEntries entries;
  entries.Parse("ID1!10.0.0.1?ID2!?!10.0.0.3?ID4!10.0.0.4:4558");
  CComboModel model = CComboBoxHalqordIdent::Entries(entries);
  EXPECT_EQ((std::vector<CString>{"ID1", "ID4"}), Texts(model));
  // Index 1 is ID4, the second kept record and not the second one in the text.
  model.Select(1);
  EXPECT_EQ(CString("10.0.0.4:4558"), CComboBoxHalqordIdent::SelectedAddress(model, entries));
  model.Select(-1);
  EXPECT_EQ(CString(""), CComboBoxHalqordIdent::SelectedAddress(model, entries));

  // Removal compares with case: "ID1" is found, "id4" is not, and ID4 stays.
  EXPECT_TRUE(entries.RemoveIdentifier("ID1"));
  EXPECT_FALSE(entries.RemoveIdentifier("id4"));
  // The incomplete records dropped by Parse do not return when the text is written.
  EXPECT_EQ(CString("ID4!10.0.0.4:4558"), entries.Format());

  CHalqordEntries none;
  none.Parse("");
  EXPECT_EQ(0, CComboBoxHalqordIdent::Entries(none).GetCount());
}

TEST(PortsControlsTest, LocalAddressBoxSelectsOnlyAnOfferedAddress) {
  CComboModel model = CComboBoxLocalIPAddress::Entries("127.0.0.1", "192.168.1.5");
  EXPECT_EQ((std::vector<CString>{"0.0.0.0", "127.0.0.1", "192.168.1.5"}), Texts(model));
  EXPECT_EQ(1, model.GetSelection());
  // Unlike the driver box, this one does not add an unlisted address: the three entries stay and
  // the selection is -1.
  model = CComboBoxLocalIPAddress::Entries("10.9.9.9", "192.168.1.5");
  EXPECT_EQ(3, model.GetCount());
  EXPECT_EQ(-1, model.GetSelection());
}

TEST(PortsControlsTest, BandwidthRowsWriteTheTableBackInItsOrder) {
  struct Case {
    const char* stored;
    int rows;
    const char* saved;
  };
  for (const Case& c : {
           Case{"Paris=10.0.0.0/8/512;Lyon=192.168.1.0/255.255.255.0/64", 2,
                "Paris=10.0.0.0/8/512;Lyon=192.168.1.0/255.255.255.0/64"},
           Case{"Nice=10.1.0.0", 1, "Nice=10.1.0.0//0"},
           Case{"bad;=x;A=B=C;Ok=1.2.3.4/32/1", 1, "Ok=1.2.3.4/32/1"},
           Case{"", 0, ""},
       }) {
    CListCells cells;
    CListCtrlPortsBandwidth::Columns().InsertInto(cells, 9);
    CListCtrlPortsBandwidth::FillCells(cells, c.stored);
    EXPECT_EQ(c.rows, cells.GetItemCount()) << c.stored;
    EXPECT_EQ(CString(c.saved), CListCtrlPortsBandwidth::FormatCells(cells)) << c.stored;
  }
}

TEST(PortsControlsTest, BandwidthEntryRefusesTheTablesSeparatorsAndNonNumbers) {
  struct Case {
    const char *label, *subnet, *mask, *bandwidth;
    bool accepted;
    DWORD value;
  };
  for (const Case& c : {
           Case{"Paris", "10.0.0.0", "8", "512", true, 512},
           Case{"Paris", "10.0.0.0", "", "0", true, 0},
           Case{"Paris", "10.0.0.0", "", "4294967295", true, 4294967295u},
           Case{"Pa;ris", "10.0.0.0", "", "1", false, 0},
           Case{"Pa=ris", "10.0.0.0", "", "1", false, 0},
           Case{"Paris", "10.0.0.0/8", "", "1", false, 0},
           Case{"Paris", "10.0.0.0", "8;x=1.2.3.4", "1", false, 0},
           Case{"Paris", "10.0.0.0", "", "-1", false, 0},
           Case{"Paris", "10.0.0.0", "", "4294967296", false, 0},
           Case{"Paris", "10.0.0.0", "", "12k", false, 0},
       }) {
    DWORD value = 0;
    // An empty refusal text means that the entry is accepted.
    CString refusal = CPortBandwidthSettingsDlg::CheckEntry(c.label, c.subnet, c.mask, c.bandwidth, value);
    EXPECT_EQ(c.accepted, refusal.IsEmpty()) << c.label << " " << c.subnet << " " << c.mask << " " << c.bandwidth;
    // The value is compared for accepted entries alone; a refused one has no number to use.
    if (c.accepted) {
      EXPECT_EQ(c.value, value);
    }
  }
  // A label without a subnet keeps OK disabled; with both filled in it is enabled, while the mask
  // and bandwidth play no part in this rule.
  EXPECT_FALSE(CPortBandwidthSettingsDlg::IsOkEnabled("Paris", ""));
  EXPECT_TRUE(CPortBandwidthSettingsDlg::IsOkEnabled("Paris", "10.0.0.0"));
}

}  // namespace
