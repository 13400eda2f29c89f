/*
 * Moves the options between a JSON section and members shaped for editing: the three tempo values
 * become decimal texts, and the station's drive and path become one folder. Save reverses this,
 * and on the way replaces an unknown print mode and reads numbers from whatever text was typed.
 */
#include "console/ui/GlobalOptions2Values.h"

#include "productcommon/settings/Settings.h"

#include <cctype>
#include <iterator>

namespace {

// The settings are signed: longer numbers stop at the largest they hold.
constexpr DWORD kLargest = 0x7FFFFFFF;

}  // namespace

void CGlobalOptions2Values::Load(const CJSon& section) {
  printMode = JSonGetTrovanelUSRPrintMode(section);
  preview = JSonGetTrovanelUSRPreview(section);
  // Drive "C:" and path "data\pdf" give "C:\data\pdf". Two empty parts give a lone backslash,
  // which SplitStationFolder turns back into two empty parts.
  stationFolder.Format("%s\\%s", JSonGetTrovanelUSRStationDrive(section).GetString(),
                       JSonGetTrovanelUSRStationPDFPath(section).GetString());
  createDestFolder = JSonGetTrovanelUSRCreateDestFolder(section);
  mappedDrive = JSonGetTrovanelUSRMappedDrive(section);
  reader = JSonGetTrovanelUSRReader(section);
  tempoPreview = FormatString("%u", static_cast<DWORD>(JSonGetTrovanelUSRTempoPreview(section)));
  tempoPrint = FormatString("%u", static_cast<DWORD>(JSonGetTrovanelUSRTempoPrint(section)));
  tempoARToTop = FormatString("%u", static_cast<DWORD>(JSonGetTrovanelUSRTempoARToTop(section)));
  ddePrint = JSonGetTrovanelUSRDDEPrint(section);
  compatibility = JSonGetTrovanelUSRClientCompatibility(section);
  bandwidth = JSonGetTrovanelUSRBandWidth(section);
}

void CGlobalOptions2Values::Save(CJSon& section) const {
  // PrintModeButton serves only as a test here: the mode itself is stored, not its index, and a
  // mode outside kPrintModes becomes 0.
  JSonSetTrovanelUSRPrintMode(section, PrintModeButton(printMode) < 0 ? 0 : printMode);
  JSonSetTrovanelUSRPreview(section, preview);
  CString drive, path;
  SplitStationFolder(stationFolder, drive, path);
  JSonSetTrovanelUSRStationDrive(section, drive);
  JSonSetTrovanelUSRStationPDFPath(section, path);
  JSonSetTrovanelUSRCreateDestFolder(section, createDestFolder);
  JSonSetTrovanelUSRMappedDrive(section, mappedDrive);
  JSonSetTrovanelUSRReader(section, reader);
  JSonSetTrovanelUSRTempoPreview(section, static_cast<int>(LeadingNumber(tempoPreview)));
  JSonSetTrovanelUSRTempoPrint(section, static_cast<int>(LeadingNumber(tempoPrint)));
  JSonSetTrovanelUSRTempoARToTop(section, static_cast<int>(LeadingNumber(tempoARToTop)));
  JSonSetTrovanelUSRDDEPrint(section, ddePrint);
  JSonSetTrovanelUSRClientCompatibility(section, compatibility);
  JSonSetTrovanelUSRBandWidth(section, bandwidth);
}

// Returns the position in kPrintModes, or -1 for a mode that is not listed.
int CGlobalOptions2Values::PrintModeButton(int mode) {
  for (int i = 0; i < static_cast<int>(std::size(kPrintModes)); ++i) {
    if (kPrintModes[i] == mode) return i;
  }
  return -1;
}

// Reads digits up to the first other character: "12ab" gives 12, while "ab" and an empty text give
// 0.
DWORD CGlobalOptions2Values::LeadingNumber(const CString& text) {
  unsigned long long value = 0;
  for (int i = 0; i < text.GetLength() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Tested after each digit, so value cannot overflow however long the text is: "2147483648"
    // returns 2147483647. The limit also keeps Save's casts to int in range.
    if (value > kLargest) return kLargest;
  }
  return static_cast<DWORD>(value);
}

// Cuts at the first backslash, which goes into neither part. Without one, the drive is empty and
// the whole text is the path.
void CGlobalOptions2Values::SplitStationFolder(const CString& folder, CString& drive, CString& path) {
  int slash = folder.Find('\\');
  drive = slash < 0 ? CString() : folder.Left(slash);
  path = slash < 0 ? folder : folder.Mid(slash + 1);
}
