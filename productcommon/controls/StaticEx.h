// A text label with its own font and colours, optional blinking of its text or background, optional
// link behaviour (hand cursor, hover colour, opening an address) and automatic sizing to its text.
// Painted by the control itself: the colours are those the Windows control answered to its reflected
// WM_CTLCOLOR (CTLCOLOR_STATIC) request. With the style SSEX_FILLED_BOX it paints a framed box of the
// fill colour instead of its text.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/timer.h>

#define SSEX_FILLED_BOX 0x4

#define STATICEX_BLINK_TIMER 1
#define STATICEX_HOVER_TIMER 2

// Sent to the parent on a click while the control notifies (SS_NOTIFY: an address or the notify-only
// flag), the stand-in for STN_CLICKED.
wxDECLARE_EVENT(wxEVT_STATICEX_CLICKED, wxCommandEvent);

class CStaticEx : public wxControl {
 public:
  CStaticEx(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
            const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

  // The font the control draws with: a LOGFONT's fields, the height in pixels.
  struct TFontDescription {
    wxString faceName;
    int height = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
  };

  // A non-empty address makes the control a link (hover timer every 200 ms); "" ends it.
  CString SetURL(LPCTSTR address);
  CString GetURL() const { return m_address; }
  // Opens the address with the desktop's opener; a failed start is reported in a box.
  void OpenURL(int showCommand);
  // Clicks no longer open the address; the parent gets wxEVT_STATICEX_CLICKED.
  BOOL SetNotifyOnly(BOOL notifyOnly);

  BOOL SetBlinkText(BOOL blink);
  BOOL SetBlinkBackground(BOOL blink);
  void StartBlinkTimer();
  void StopBlinkTimer();
  // The running timer's id, -1 for none.
  int GetBlinkTimerId() const { return m_blinkTimerId; }
  int GetHoverTimerId() const { return m_hoverTimerId; }

  // Setters give the previous colour.
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBlinkTextColor(COLORREF color);
  COLORREF SetHoverColor(COLORREF color);
  COLORREF SetFillColor(COLORREF color);
  COLORREF SetBackgroundColor(COLORREF color);
  COLORREF SetBlinkBackgroundColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF GetBlinkTextColor() const { return m_blinkTextColor; }
  COLORREF GetHoverColor() const { return m_hoverColor; }
  COLORREF GetFillColor() const { return m_fillColor; }
  COLORREF GetBackgroundColor() const { return m_backgroundColor; }
  COLORREF GetBlinkBackgroundColor() const { return m_blinkBackgroundColor; }
  // The colours of the text and of the background as they are painted now.
  COLORREF GetCurrentTextColor() const;
  COLORREF GetCurrentBackgroundColor() const;

  // TRUE when the font was bold.
  BOOL SetBold(BOOL bold);
  // The previous flag.
  BOOL SetItalic(BOOL italic);
  BOOL SetUnderline(BOOL underline);
  BOOL SetFontName(LPCTSTR faceName);
  // The height in pixels; the previous one.
  int SetFontSize(int size);
  const TFontDescription& GetFontDescription() const { return m_fontDescription; }
  BOOL SetStaticEdge(BOOL edge);

  void SetWindowText(LPCTSTR text);
  BOOL SetAutoSize(BOOL autoSize);
  // Placement 0 left, 1 centre, 3 right (x from the edge, top moved by y); 4 top, 5 bottom (y from the
  // edge, left moved by x); any other leaves the control where it is. The size stays.
  void MoveInParent(int placement, int x, int y);

 protected:
  virtual void ShowInformation(const CString& text);

 private:
  void MakeFont();
  COLORREF ReplaceColor(COLORREF& color, COLORREF value);
  BOOL ReplaceFontFlag(bool& flag, BOOL value);
  void Redraw();
  void Notify(bool on);
  BOOL SetBlink(BOOL& flag, BOOL other, BOOL blink);
  void SizeToText();
  void OnPaint(wxPaintEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnBlinkTimer(wxTimerEvent& event);
  void OnHoverTimer(wxTimerEvent& event);

  BOOL m_notifyOnly = FALSE;
  BOOL m_hover = FALSE;
  int m_blinkTimerId = -1;
  int m_hoverTimerId = -1;
  CString m_address;
  BOOL m_autoSize = FALSE;
  // wxFont in CFont's place.
  wxFont m_font;
  TFontDescription m_fontDescription;
  COLORREF m_textColor;
  COLORREF m_backgroundColor;
  COLORREF m_blinkTextColor;
  COLORREF m_hoverColor;
  COLORREF m_blinkBackgroundColor;
  COLORREF m_fillColor = 0;
  wxCursor m_handCursor;
  BOOL m_blinkPhase = FALSE;
  BOOL m_blinkText = FALSE;
  BOOL m_blinkBackground = FALSE;
  wxTimer m_blinkTimer;
  wxTimer m_hoverTimer;
};
