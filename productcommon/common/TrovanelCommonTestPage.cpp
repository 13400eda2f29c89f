// The printer test page: French texts on numbered slots of one line pitch.
#include "commonlibcpp/base/SystemUtils.h"
#include "productcommon/common/DC.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// Channel order matches SetTextColor's three arguments, so a colour can be passed on member by
// member.
struct TColour {
  BYTE red, green, blue;
};
const TColour kBlue{0, 123, 255}, kRed{200, 0, 0}, kBlack{0, 0, 0};

// Body font: 9 points at the device's resolution.
const double kBodyHeight = 9.0 * CDC::kDotsPerInch / 72.0;

// The size returned by DrawTextLine is dropped, because callers work out y beforehand from the
// heading height or the slot pitch.
void Line(CDC& dc, const TColour& colour, const CString& text, UINT x, UINT y) {
  dc.SetTextColor(colour.red, colour.green, colour.blue);
  CTrovanelCommon::DrawTextLine(dc, text, x, y);
}

}  // namespace

// Measures with the font selected in dc at the time of the call, so the font must be selected
// first. The returned size lets a caller place the next line.
TTextSize CTrovanelCommon::DrawTextLine(CDC& dc, const CString& text, UINT x, UINT y) {
  TTextSize size = dc.GetTextExtent(text);
  dc.TextOut(static_cast<int>(x), static_cast<int>(y), text);
  return size;
}

// Returns FALSE at once when StartDoc fails, before any page is opened; otherwise the result is
// that of EndDoc. All drawing must stay between StartPage and EndPage.
BOOL CTrovanelCommon::PrintTestPage(CDC& dc, LPCTSTR documentName, LPCTSTR printerName, LPCTSTR driverName,
                                    LPCTSTR portName, int copies, LPCTSTR title, const CStringArray& extraLines) {
  if (!dc.StartDoc(documentName)) return FALSE;
  dc.StartPage();
  // Null names become empty strings here, so the formatting and drawing below work on valid text.
  CString printer = printerName ? printerName : "", driver = driverName ? driverName : "",
          port = portName ? portName : "", heading = title ? title : "";
  dc.SelectFont("Arial", 250, TRUE);
  // Must be measured while the heading font is still selected, since it sets the offset of the
  // second heading line.
  LONG h1 = dc.GetTextExtent(heading).cy;
  UINT w = static_cast<UINT>(dc.GetHorzRes() / 6);
  Line(dc, kBlue, heading, w, 50);
  Line(dc, kBlack, "Page de test d'imprimante", w, 50 + h1);
  dc.SelectFont("Arial", kBodyHeight, FALSE);
  // Taken after the body font is selected, because all slots depend on its height. With a text
  // height of 70 the pitch is 75 and slot(10) lies at 50 + 750 = 800.
  UINT pitch = static_cast<UINT>(dc.GetTextExtent("information").cy + 5);
  auto slot = [pitch](UINT k) { return 50 + k * pitch; };
  Line(dc, kRed, "Félicitations !", 20, slot(10));
  Line(dc, kBlack,
       FormatString("Si vous pouvez lire ces informations, votre imprimante %s est installée correctement.",
                    printer.GetString()),
       20, slot(12));
  Line(dc, kBlack, FormatString("Heure de soumission: %s", GetTimeStampString(TRUE, FALSE).GetString()), 20, slot(14));
  Line(dc, kBlack, FormatString("Nom d'ordinateur: %s", GetLocalComputerName().GetString()), 20, slot(15));
  Line(dc, kBlack, FormatString("Nom d'imprimante: %s", printer.GetString()), 20, slot(16));
  Line(dc, kBlack, FormatString("Modèle de l'imprimante: '%s'", driver.GetString()), 20, slot(17));
  Line(dc, kBlack, FormatString("Nom du port: '%s'", port.GetString()), 20, slot(18));
  Line(dc, kBlack, FormatString("Nombre de copies: %d", copies), 20, slot(19));
  UINT count = static_cast<UINT>(extraLines.GetSize());
  for (UINT i = 0; i < count; ++i) Line(dc, i == 0 ? kBlue : kBlack, extraLines[i], 20, slot(22 + i));
  // Two slots stay empty before the closing line when there are extra lines: three of them fill
  // slots 22 to 24 and the end goes to 27. With none, the end takes slot 22 itself.
  Line(dc, kBlack, "Ceci est la fin de la page de test de l'imprimante.", 20, slot(count == 0 ? 22 : 24 + count));
  dc.EndPage();
  return dc.EndDoc();
}
