/*
 * Paints a label from a font description, a set of colours and a few state flags. The setters
 * change that state and ask for a repaint, and OnPaint reads the colours through
 * GetCurrentTextColor and GetCurrentBackgroundColor. Two timers change the look over time: one
 * flips a blink phase shared by text and background, the other polls the mouse position for the
 * hover colour. Notify runs the hover timer, whose id also tells OnLeftUp whether a click is to be
 * announced.
 */
#include "productcommon/controls/StaticEx.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Shell.h"
#include "productcommon/controls/HandCursor.h"
#include "productcommon/controls/InformationBox.h"

wxDEFINE_EVENT(wxEVT_STATICEX_CLICKED, wxCommandEvent);

namespace {

// COLOR_WINDOWTEXT, COLOR_BTNFACE and COLOR_HIGHLIGHT are wx's system colours of the same names.
COLORREF SystemColor(wxSystemColour index) {
  wxColour colour = wxSystemSettings::GetColour(index);
  return RGB(colour.Red(), colour.Green(), colour.Blue());
}

wxColour Colour(COLORREF color) { return wxColour(GetRValue(color), GetGValue(color), GetBValue(color)); }

}  // namespace

// The blink colours default to the normal pair exchanged: blinking text alone vanishes into the
// background, while blinking both shows the label inverted. The font description must be filled
// before MakeFont, which builds from it.
CStaticEx::CStaticEx(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                     const wxSize& size, long style)
    : wxControl(parent, id, position, size, style | wxBORDER_NONE),
      m_textColor(SystemColor(wxSYS_COLOUR_WINDOWTEXT)),
      m_backgroundColor(SystemColor(wxSYS_COLOUR_BTNFACE)),
      m_blinkTextColor(SystemColor(wxSYS_COLOUR_BTNFACE)),
      m_hoverColor(SystemColor(wxSYS_COLOUR_HIGHLIGHT)),
      m_blinkBackgroundColor(SystemColor(wxSYS_COLOUR_WINDOWTEXT)),
      m_handCursor(LoadHandCursor()),
      m_blinkTimer(this, STATICEX_BLINK_TIMER),
      m_hoverTimer(this, STATICEX_HOVER_TIMER) {
  // The stock DEFAULT_GUI_FONT's description.
  wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  m_fontDescription.faceName = gui.GetFaceName();
  m_fontDescription.height = gui.GetPixelSize().GetHeight();
  m_fontDescription.bold = gui.GetWeight() >= wxFONTWEIGHT_BOLD;
  m_fontDescription.italic = gui.GetStyle() == wxFONTSTYLE_ITALIC;
  m_fontDescription.underline = gui.GetUnderlined();
  MakeFont();
  SetLabel(label);
  // OnPaint covers the whole client area itself, so the toolkit need not erase it first, which
  // could flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CStaticEx::OnPaint, this);
  Bind(wxEVT_LEFT_UP, &CStaticEx::OnLeftUp, this);
  // Both timers send the same event type to this window; the ids lead each to its own handler.
  Bind(wxEVT_TIMER, &CStaticEx::OnBlinkTimer, this, STATICEX_BLINK_TIMER);
  Bind(wxEVT_TIMER, &CStaticEx::OnHoverTimer, this, STATICEX_HOVER_TIMER);
}

void CStaticEx::MakeFont() {
  // The font is built anew from the whole description, so a setter changes one field and the
  // others survive. The width of 0 leaves the character width to the font.
  wxFontInfo info(wxSize(0, m_fontDescription.height));
  info.FaceName(m_fontDescription.faceName).Bold(m_fontDescription.bold).Italic(m_fontDescription.italic)
      .Underlined(m_fontDescription.underline);
  m_font = wxFont(info);
  SetFont(m_font);
  Refresh();
}

// RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE.
void CStaticEx::Redraw() {
  // Refresh only marks the area; Update paints it now instead of at a later pass of the event
  // loop.
  Refresh();
  Update();
}

// SS_NOTIFY: the hand cursor and the hover timer while the control is a link or notifies.
void CStaticEx::Notify(bool on) {
  // The stored id shows whether the timer runs, so a repeated call neither restarts a running
  // timer nor stops an idle one.
  if (on && m_hoverTimerId < 0) {
    m_hoverTimer.Start(200);
    m_hoverTimerId = STATICEX_HOVER_TIMER;
  } else if (!on && m_hoverTimerId >= 0) {
    m_hoverTimer.Stop();
    m_hoverTimerId = -1;
  }
  // The hand needs an address too: a control that merely notifies keeps the default cursor.
  SetCursor(on && !m_address.IsEmpty() && m_handCursor.IsOk() ? m_handCursor : wxNullCursor);
}

CString CStaticEx::SetURL(LPCTSTR address) {
  CString previous = m_address;
  m_address = address ? address : "";
  Notify(!m_address.IsEmpty());
  return previous;
}

void CStaticEx::OpenURL(int showCommand) {
  INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", m_address, nullptr, nullptr, showCommand));
  // Values up to 32 are ShellExecute's error codes.
  if (result <= 32) {
    ShowInformation(FormatString("Ouverture du lien vers l'adresse '%s' impossible. (%s)", m_address.GetString(),
                                 GetShellExecuteErrorText(static_cast<DWORD>(result))));
  }
}

BOOL CStaticEx::SetNotifyOnly(BOOL notifyOnly) {
  BOOL previous = m_notifyOnly;
  m_notifyOnly = notifyOnly;
  Notify(true);
  return previous;
}

// Flag is the caller's own member, other the value of its partner. Both kinds of blinking share
// one timer: the first flag to go on starts it, the last to go off stops it. If the text blinks
// and the background joins in, the timer is left alone; if the text then stops, it keeps running
// for the background.
BOOL CStaticEx::SetBlink(BOOL& flag, BOOL other, BOOL blink) {
  BOOL previous = flag;
  if (!blink == !flag) return previous;
  flag = blink;
  if (!other) {
    if (blink) {
      StartBlinkTimer();
    } else {
      StopBlinkTimer();
    }
  }
  // Switched off in the middle of a blink, the part would otherwise keep its blink colour on
  // screen until the next repaint.
  if (!blink) Redraw();
  return previous;
}

BOOL CStaticEx::SetBlinkText(BOOL blink) { return SetBlink(m_blinkText, m_blinkBackground, blink); }
BOOL CStaticEx::SetBlinkBackground(BOOL blink) { return SetBlink(m_blinkBackground, m_blinkText, blink); }

void CStaticEx::StartBlinkTimer() {
  // Two ticks make a full cycle, so the blink colour shows for half of each second.
  m_blinkTimer.Start(500);
  m_blinkTimerId = STATICEX_BLINK_TIMER;
}

void CStaticEx::StopBlinkTimer() {
  m_blinkTimer.Stop();
  m_blinkTimerId = -1;
}

// The reference is to the colour member itself, so the old value is saved before it is
// overwritten.
COLORREF CStaticEx::ReplaceColor(COLORREF& color, COLORREF value) {
  COLORREF previous = color;
  color = value;
  Refresh();
  return previous;
}

COLORREF CStaticEx::SetTextColor(COLORREF color) { return ReplaceColor(m_textColor, color); }
COLORREF CStaticEx::SetBlinkTextColor(COLORREF color) { return ReplaceColor(m_blinkTextColor, color); }
COLORREF CStaticEx::SetHoverColor(COLORREF color) { return ReplaceColor(m_hoverColor, color); }
COLORREF CStaticEx::SetFillColor(COLORREF color) { return ReplaceColor(m_fillColor, color); }
COLORREF CStaticEx::SetBackgroundColor(COLORREF color) { return ReplaceColor(m_backgroundColor, color); }
COLORREF CStaticEx::SetBlinkBackgroundColor(COLORREF color) { return ReplaceColor(m_blinkBackgroundColor, color); }

COLORREF CStaticEx::GetCurrentTextColor() const {
  // An address outranks blinking: a link's text takes the hover or the normal colour only, though
  // its background can still blink.
  if (!m_address.IsEmpty()) return m_hover ? m_hoverColor : m_textColor;
  return m_blinkText && m_blinkPhase ? m_blinkTextColor : m_textColor;
}

COLORREF CStaticEx::GetCurrentBackgroundColor() const {
  return m_blinkBackground && m_blinkPhase ? m_blinkBackgroundColor : m_backgroundColor;
}

// Works on a field of m_fontDescription by reference; the new look appears only because MakeFont
// then rebuilds the font.
BOOL CStaticEx::ReplaceFontFlag(bool& flag, BOOL value) {
  BOOL previous = flag;
  flag = value;
  MakeFont();
  return previous;
}

// FW_BOLD or FW_NORMAL.
BOOL CStaticEx::SetBold(BOOL bold) { return ReplaceFontFlag(m_fontDescription.bold, bold); }
BOOL CStaticEx::SetItalic(BOOL italic) { return ReplaceFontFlag(m_fontDescription.italic, italic); }
BOOL CStaticEx::SetUnderline(BOOL underline) { return ReplaceFontFlag(m_fontDescription.underline, underline); }

BOOL CStaticEx::SetFontName(LPCTSTR faceName) {
  m_fontDescription.faceName = wxString::FromUTF8(faceName ? faceName : "");
  MakeFont();
  return TRUE;
}

int CStaticEx::SetFontSize(int size) {
  int previous = m_fontDescription.height;
  m_fontDescription.height = size;
  MakeFont();
  return previous;
}

// WS_EX_STATICEDGE is wx's static border.
BOOL CStaticEx::SetStaticEdge(BOOL edge) {
  // The old border bits are cleared first, as the new border would otherwise be mixed with them.
  long style = GetWindowStyleFlag() & ~wxBORDER_MASK;
  SetWindowStyleFlag(style | (edge ? wxBORDER_STATIC : wxBORDER_NONE));
  Refresh();
  return TRUE;
}

void CStaticEx::SetWindowText(LPCTSTR text) {
  SetLabel(wxString::FromUTF8(text ? text : ""));
  // Sizing comes after SetLabel because SizeToText measures the label as it stands.
  if (m_autoSize) SizeToText();
  Refresh();
}

BOOL CStaticEx::SetAutoSize(BOOL autoSize) {
  BOOL previous = m_autoSize;
  m_autoSize = autoSize;
  if (autoSize) SizeToText();
  return previous;
}

void CStaticEx::SizeToText() {
  wxClientDC dc(this);
  dc.SetFont(m_font);
  wxSize extent = dc.GetTextExtent(GetLabel());
  // Leaves a small margin: a text of 60 by 15 pixels gives a control of 65 by 17.
  SetSize(extent.GetWidth() + 5, extent.GetHeight() + 2);
  Refresh();
}

void CStaticEx::MoveInParent(int placement, int x, int y) {
  if (!GetParent()) return;
  wxPoint place = GetPosition();
  wxSize size = GetSize();
  wxSize parent = GetParent()->GetClientSize();
  switch (placement) {
    case 0: place = {x, place.y + y}; break;
    // In a parent 300 wide, a control 100 wide with x = 10 lands at 150 - 50 + 10 = 110.
    case 1: place = {parent.GetWidth() / 2 - size.GetWidth() / 2 + x, place.y + y}; break;
    // Here a negative x moves the control inwards: 300 - 100 - 10 = 190 for x = -10.
    case 3: place = {parent.GetWidth() - size.GetWidth() + x, place.y + y}; break;
    case 4: place = {place.x + x, y}; break;
    case 5: place = {place.x + x, parent.GetHeight() - size.GetHeight() + y}; break;
    default: return;
  }
  Move(place);
  Refresh();
}

void CStaticEx::ShowInformation(const CString& text) { ShowInformationBox(GetParent(), text); }

// WM_PAINT.
void CStaticEx::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxSize client = GetClientSize();
  if (GetWindowStyleFlag() & SSEX_FILLED_BOX) {
    // The DC's own pen and brush frame the box, then the fill colour inside it.
    dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(m_fillColor)));
    // One pixel is left free on each side for the frame: a box of 100 by 20 is filled over 98 by
    // 18.
    dc.DrawRectangle(1, 1, client.GetWidth() - 2, client.GetHeight() - 2);
    return;
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(Colour(GetCurrentBackgroundColor())));
  dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
  dc.SetFont(m_font);
  dc.SetTextForeground(Colour(GetCurrentTextColor()));
  // The background is already painted, so the text is drawn without a box of its own.
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.DrawText(GetLabel(), 0, 0);
}

void CStaticEx::OnLeftUp(wxMouseEvent& event) {
  // The handlers of this event finish before the address is looked at below, so an address they
  // set or clear decides what is opened.
  if (m_hoverTimerId >= 0) {
    wxCommandEvent clicked(wxEVT_STATICEX_CLICKED, GetId());
    clicked.SetEventObject(this);
    ProcessWindowEvent(clicked);
  }
  if (!m_notifyOnly && !m_address.IsEmpty()) OpenURL(SW_SHOWNORMAL);
  event.Skip();
}

// WM_TIMER of the blink and of the hover timer.
void CStaticEx::OnBlinkTimer(wxTimerEvent&) {
  // The phase flips for text and background alike; the colour getters apply it only where the
  // matching blink flag is set.
  m_blinkPhase = !m_blinkPhase;
  Redraw();
}

void CStaticEx::OnHoverTimer(wxTimerEvent&) {
  // Both sides are in screen coordinates, and only the rectangle counts, even where another window
  // covers the control.
  BOOL hover = GetScreenRect().Contains(wxGetMousePosition());
  // Without this check the control would be repainted at every tick, five times a second.
  if (!hover == !m_hover) return;
  m_hover = hover;
  Redraw();
}
