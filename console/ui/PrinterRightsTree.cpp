/*
 * Turns the rights of local printers into nested TRightsItem values. Build gets the printer names
 * and has PrinterItem make one item for each. That item joins two sources: the permission lines of
 * the opened printer, shortened by PermissionText, and the special-rights lists from
 * CPrinterConfig. The two are read independently, so a failure of one leaves the entries of the
 * other in place.
 */
#include "console/ui/PrinterRightsTree.h"

#include "commonlibcpp/base/Printer.h"
#include "console/config/ConsoleMessages.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

constexpr int kMsgSubnets = 121;
constexpr int kMsgOUs = 122;
constexpr int kMsgWorkstations = 123;

TRightsItem Item(const CString& text, int image) {
  TRightsItem item;
  item.text = text;
  item.image = image;
  return item;
}

// A group title with one child a list entry; nothing for an empty list.
void AddGroup(TRightsItem& printer, const CStringArray& entries, WORD language, int title, int image) {
  if (entries.GetSize() == 0) return;
  TRightsItem group = Item(CConsoleMessages::GetConsoleMessageText(language, 0, title), image);
  for (const CString& entry : entries) group.children.push_back(Item(entry, image));
  // The group is copied in, so its children have to be complete before this.
  printer.children.push_back(group);
}

}  // namespace

// The fields are counted from the end because only the account may hold '!'. For "a!b!S-1!Print!8"
// the marks are at 1, 3, 7 and 13: the third from the end, 3, ends the account "a!b", and the text
// between the last two is "Print", which gives "a!b (Print)".
CString CPrinterRightsTree::PermissionText(const CString& line) {
  std::vector<int> bangs;
  for (int pos = line.Find('!'); pos >= 0; pos = line.Find('!', pos + 1)) bangs.push_back(pos);
  if (bangs.size() < 3) return CString();
  size_t n = bangs.size();
  CString account = line.Left(bangs[n - 3]);
  CString rights = line.Mid(bangs[n - 2] + 1, bangs[n - 1] - bangs[n - 2] - 1);
  return account + " (" + rights + ")";
}

TRightsItem CPrinterRightsTree::PrinterItem(const CString& printerName, WORD language) {
  TRightsItem printer = Item(printerName, RIGHTS_IMAGE_PRINTER);
  CPrinter opened(printerName);
  CStringArray permissions;
  // READ_CONTROL is the standard right to read an object's security descriptor; the lines are
  // asked for only when opening with it succeeded.
  if (opened.OpenPrinter(static_cast<ACCESS_MASK>(READ_CONTROL)) && opened.GetRights(permissions)) {
    for (const CString& line : permissions) {
      CString text = PermissionText(line);
      if (!text.IsEmpty()) printer.children.push_back(Item(text, RIGHTS_IMAGE_ACCOUNT));
    }
  }
  opened.ClosePrinter();
  CStringArray users, subnets, adous, workstations;
  CString error;
  if (!CPrinterConfig::GetPrinterSpecialRights(printerName, users, subnets, adous, workstations, error)) {
    // Whatever a failed call left in the lists is dropped, so a partial answer is not shown as the
    // printer's special rights.
    users.RemoveAll();
    subnets.RemoveAll();
    adous.RemoveAll();
    workstations.RemoveAll();
  }
  // These users share the account image with the permission entries, so the suffix tells the two
  // apart.
  for (const CString& user : users) printer.children.push_back(Item(user + " (Trovanel specific)", RIGHTS_IMAGE_ACCOUNT));
  AddGroup(printer, subnets, language, kMsgSubnets, RIGHTS_IMAGE_SUBNET);
  AddGroup(printer, adous, language, kMsgOUs, RIGHTS_IMAGE_OU);
  AddGroup(printer, workstations, language, kMsgWorkstations, RIGHTS_IMAGE_WORKSTATION);
  return printer;
}

std::vector<TRightsItem> CPrinterRightsTree::Build(BOOL allPrinters, WORD language) {
  std::vector<TRightsItem> printers;
  CStringArray names;
  // The printers the Ports / Printers page lists, or all of them.
  BOOL listed = allPrinters ? CPrinterConfig::EnumMonitorPrinterNames(names, nullptr, PRINTER_ENUM_LOCAL)
                            : CPrinterConfig::EnumProductPrinterNames(names, PRINTER_ENUM_LOCAL);
  // An empty result can mean a failed listing or no printers; the caller cannot tell which.
  if (!listed) return printers;
  for (const CString& name : names) printers.insert(printers.begin(), PrinterItem(name, language));
  return printers;
}
