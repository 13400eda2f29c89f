// The device context of a printer for one document: the page is drawn with cairo into a PDF of the
// printer's paper (A4: the spooler keeps no paper sizes) in device units of 600 dots an inch, origin at
// the top left, y downwards; EndDoc hands the PDF to the spooler as one job of the printer (a CUPS
// printer's job goes on to its CUPS queue). Fonts are found by fontconfig, so a face that is not
// installed ("Arial") is drawn with the nearest one.
#pragma once

#include <string>

#include "platform/String.h"
#include "platform/Win32Types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

struct TTextSize {
  LONG cx = 0;
  LONG cy = 0;
};

class CDC {
 public:
  static const int kDotsPerInch = 600;

  explicit CDC(LPCTSTR printerName);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // FALSE when the printer cannot be opened for printing; nothing is drawn then.
  BOOL StartDoc(LPCTSTR documentName);
  void StartPage() {}
  void EndPage();
  // FALSE with the spooler's error when the job is not delivered.
  BOOL EndDoc();

  int GetHorzRes() const;
  int GetVertRes() const;
  // A face at a height in device units (the font's cell), italic or not.
  void SelectFont(LPCTSTR face, double height, BOOL italic);
  void SetTextColor(BYTE red, BYTE green, BYTE blue);
  TTextSize GetTextExtent(const CString& text);
  // The text with its top left at (x, y).
  void TextOut(int x, int y, const CString& text);

 private:
  CString m_printer;
  CString m_document;
  std::string m_pdf;
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cairo = nullptr;
  HANDLE m_handle = nullptr;
};
