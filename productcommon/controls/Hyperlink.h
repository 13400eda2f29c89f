// A label that shows a file path or an address in colour and opens it on a click: with the desktop's
// opener (xdg-open), with the viewer program when Shift is held (the desktop's opener unless changed),
// or copies it to the clipboard when Ctrl is held. wx's generic label takes CStatic's place: GTK's own
// label has no window, so it would get no clicks.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/generic/stattextg.h>

#include <vector>

#define HYPERLINK_CLICK_SINGLE 1
#define HYPERLINK_CLICK_DOUBLE 2

class CHyperlink : public wxGenericStaticText {
 public:
  CHyperlink(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

  // The arguments become "" and then the given text when there is one.
  void SetTarget(LPCTSTR target, LPCTSTR arguments = nullptr);
  CString GetTarget() const { return m_target; }
  void SetUnderline(BOOL underline);
  // The previous colour.
  COLORREF SetColor(COLORREF color);
  // A command line: the program and its own arguments; null or "" leaves no viewer.
  void SetProgram(LPCTSTR program) { m_program = program ? program : ""; }
  void SetClickMode(int mode) { m_clickMode = mode; }

  // Opens, views or copies the target by the keys held now (GetAsyncKeyState: wxGetKeyState); above 32 when a program started, the
  // failing code (SE_ERR_*) after a failed start, 0 after a copy.
  INT_PTR Open(int showCommand);
  INT_PTR OpenWithKeys(int showCommand, bool shift, bool ctrl);

  // The text wrapped in double quotes, unless it is empty or begins with one.
  static CString Quoted(const CString& text);
  // The text without the double quotes that wrap it.
  static CString Unquoted(const CString& text);
  // The viewer's argument vector: the program's command line, then the target.
  static std::vector<CString> ViewerArguments(const CString& program, const CString& target);

 protected:
  // The information box of the copy and of a failed start.
  virtual void ShowInformation(const CString& text);

 private:
  void PreSubclassWindow();
  void OnLeftUp(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  INT_PTR StartViewer() const;

  int m_clickMode = HYPERLINK_CLICK_SINGLE;
  CString m_program = "xdg-open";
  CString m_target;
  CString m_arguments;
  BOOL m_underlined = FALSE;
  wxCursor m_handCursor;
  COLORREF m_textColor = 0x00FF0000;
  wxFont m_underlinedFont;
  wxFont m_normalFont;
};
