/*
 * Collects a document as a PDF in memory and sends it to the printer in one write. StartDoc opens
 * the printer and creates the cairo context, the drawing calls work on that context and do nothing
 * without it, and EndDoc completes the PDF and hands it over. The printer handle stays open until
 * destruction, so one object serves one document.
 */
#include "productcommon/common/DC.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include "platform/Spooler.h"
#include "platform/WinError.h"

namespace {

// A4 in device units.
const int kWidth = 4960, kHeight = 7016;

// The surface keeps the address of m_pdf as the closure, so the CDC must stay in place while the
// surface exists.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CDC::CDC(LPCTSTR printerName) : m_printer(printerName ? printerName : "") {}

CDC::~CDC() {
  // Destroying an unfinished surface can still write through Append; m_pdf is alive here because
  // members are destroyed after this body.
  if (m_cairo) cairo_destroy(m_cairo);
  if (m_surface) cairo_surface_destroy(m_surface);
  if (m_handle) ClosePrinter(m_handle);
}

BOOL CDC::StartDoc(LPCTSTR documentName) {
  if (m_handle || !OpenPrinter(m_printer, &m_handle, nullptr)) return FALSE;
  m_document = documentName ? documentName : "";
  // 72 / 600 = 0.12 points a unit, so the page is 595.2 by 841.92 points. The same scale on the
  // context lets callers draw in device units.
  double scale = 72.0 / kDotsPerInch;
  m_surface = cairo_pdf_surface_create_for_stream(Append, &m_pdf, kWidth * scale, kHeight * scale);
  m_cairo = cairo_create(m_surface);
  cairo_scale(m_cairo, scale, scale);
  cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, m_document);
  return cairo_status(m_cairo) == CAIRO_STATUS_SUCCESS;
}

void CDC::EndPage() {
  if (m_cairo) cairo_show_page(m_cairo);
}

BOOL CDC::EndDoc() {
  if (!m_cairo) return FALSE;
  cairo_destroy(m_cairo);
  m_cairo = nullptr;
  // Finishing writes the end of the PDF into m_pdf, so it must come before the status check and
  // before the bytes are sent.
  cairo_surface_finish(m_surface);
  bool drawn = cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(m_surface);
  m_surface = nullptr;
  if (!drawn) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  DOC_INFO_1 doc{const_cast<LPTSTR>(m_document.GetString()), nullptr, const_cast<LPTSTR>("RAW")};
  DWORD written = 0;
  BOOL ok = StartDocPrinter(m_handle, 1, reinterpret_cast<LPBYTE>(&doc)) != 0 &&
            WritePrinter(m_handle, m_pdf.data(), static_cast<DWORD>(m_pdf.size()), &written) &&
            EndDocPrinter(m_handle);
  return ok;
}

int CDC::GetHorzRes() const { return kWidth; }

int CDC::GetVertRes() const { return kHeight; }

void CDC::SelectFont(LPCTSTR face, double height, BOOL italic) {
  if (!m_cairo) return;
  cairo_select_font_face(m_cairo, face ? face : "", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  // A trial size, used to measure the face. If height 100 measures 125, the final size is 100 *
  // 100 / 125 = 80.
  cairo_set_font_size(m_cairo, height);
  cairo_font_extents_t extents;
  cairo_font_extents(m_cairo, &extents);
  // The height given is the cell's (ascent and descent), as the printer's fonts measure it.
  if (extents.height > 0) cairo_set_font_size(m_cairo, height * height / extents.height);
}

void CDC::SetTextColor(BYTE red, BYTE green, BYTE blue) {
  if (m_cairo) cairo_set_source_rgb(m_cairo, red / 255.0, green / 255.0, blue / 255.0);
}

TTextSize CDC::GetTextExtent(const CString& text) {
  TTextSize size;
  if (!m_cairo) return size;
  cairo_text_extents_t extents;
  cairo_font_extents_t font;
  cairo_text_extents(m_cairo, text, &extents);
  cairo_font_extents(m_cairo, &font);
  // The advance, unlike the inked width, counts trailing blanks. Adding 0.5 rounds to the nearest
  // unit.
  size.cx = static_cast<LONG>(extents.x_advance + 0.5);
  size.cy = static_cast<LONG>(font.height + 0.5);
  return size;
}

void CDC::TextOut(int x, int y, const CString& text) {
  if (!m_cairo) return;
  cairo_font_extents_t font;
  cairo_font_extents(m_cairo, &font);
  // cairo places text by its baseline, so the ascent is added to the top edge.
  cairo_move_to(m_cairo, x, y + font.ascent);
  cairo_show_text(m_cairo, text);
}
