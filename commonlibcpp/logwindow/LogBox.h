// The log box: a multi-line, read-only text control that shows a log. It lives on the window's thread;
// the edit-window appender reaches it from any thread by its handle (a number the box gets at its
// creation, never a pointer), and the lines it posts are added on the window's thread, in the order the
// appender wrote them. A handle whose box has gone names nothing: what is posted to it is dropped.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/textctrl.h>

class CLogBox : public wxTextCtrl {
 public:
  CLogBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
          const wxSize& size = wxDefaultSize, long style = 0);
  ~CLogBox() override;

  // The number that names the box in the appender's "HWND" parameter.
  HWND GetHWND() const { return m_handle; }
  CString GetHandleText() const;
  // Whether a box of that handle exists now (any thread).
  static BOOL IsLogBox(HWND handle);
  // Queues the text for the box of the handle and returns at once (any thread); FALSE when no box has
  // the handle. The box then drops its first line while it holds maxLines lines or more (-1: no limit),
  // adds the text and, with autoScroll, shows the last line.
  static BOOL PostText(HWND handle, const CString& text, int maxLines, BOOL autoScroll);

  CString GetText() const;
  void SetText(LPCTSTR text);
  void Clear() override { SetText(""); }
  using wxTextCtrl::AppendText;
  // The control's line end is "\n": with conversion a "\r\n" of the text becomes "\n".
  void AppendText(LPCTSTR text, BOOL convertLineFeeds);
  void Print(LPCTSTR format, ...) TROVANEL_PRINTF(2, 3);
  void PrintLine(LPCTSTR format, ...) TROVANEL_PRINTF(2, 3);
  void PrintTimed(LPCTSTR format, ...) TROVANEL_PRINTF(2, 3);
  void PrintTimedLine(LPCTSTR format, ...) TROVANEL_PRINTF(2, 3);
  void AppendTimedLine(LPCTSTR text);

 private:
  void WriteLimited(const CString& text, int maxLines, BOOL autoScroll);
  void ScrollToEnd();
  static CString FormatArgs(LPCTSTR format, va_list args);
  static CString TimeStamp();

  HWND m_handle;
};
