/*
 * Opens a target by one of three routes: the desktop's opener, a viewer program or the clipboard.
 * Open and the mouse handlers all end in OpenWithKeys, which picks the route from the Shift and
 * Ctrl states handed to it and reports a failed start. Quotes belong to the command-line form
 * only: they are put on for the clipboard and taken off before a program gets the target.
 */
#include "productcommon/controls/Hyperlink.h"

#include <wx/utils.h>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/WinError.h"
#include "productcommon/controls/Clipboard.h"
#include "productcommon/controls/HandCursor.h"
#include "productcommon/controls/InformationBox.h"

namespace {

wxColour Colour(COLORREF color) { return wxColour(GetRValue(color), GetGValue(color), GetBValue(color)); }

}  // namespace

CHyperlink::CHyperlink(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                       const wxSize& size, long style)
    : wxGenericStaticText(parent, id, label, position, size, style) {
  PreSubclassWindow();
}

// The font the window has (WM_GETFONT) is the normal one, the same with lfUnderline the other; the
// text is drawn on the parent's background (the reflected WM_CTLCOLOR's NULL_BRUSH).
void CHyperlink::PreSubclassWindow() {
  m_normalFont = GetFont();
  m_underlinedFont = m_normalFont;
  m_underlinedFont.SetUnderlined(true);
  m_handCursor = LoadHandCursor();
  SetCursor(m_handCursor);
  SetForegroundColour(Colour(m_textColor));
  SetBackgroundStyle(wxBG_STYLE_SYSTEM);
  Bind(wxEVT_LEFT_UP, &CHyperlink::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &CHyperlink::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_UP, &CHyperlink::OnRightUp, this);
}

void CHyperlink::SetTarget(LPCTSTR target, LPCTSTR arguments) {
  m_target = target ? target : "";
  // The arguments reach the desktop's opener only; the viewer and the clipboard get the target
  // alone.
  m_arguments = "";
  if (arguments) m_arguments = arguments;
}

void CHyperlink::SetUnderline(BOOL underline) {
  // Both sides are negated so that two different nonzero values count as the same state.
  if (!underline == !m_underlined) return;
  m_underlined = underline;
  // WM_SETFONT with redraw.
  SetFont(underline ? m_underlinedFont : m_normalFont);
  Refresh();
}

COLORREF CHyperlink::SetColor(COLORREF color) {
  COLORREF previous = m_textColor;
  m_textColor = color;
  SetForegroundColour(Colour(color));
  Refresh();
  return previous;
}

CString CHyperlink::Quoted(const CString& text) {
  if (text.IsEmpty() || text[0] == '"') return text;
  return "\"" + text + "\"";
}

CString CHyperlink::Unquoted(const CString& text) {
  // The length check keeps a lone quote character from being taken as both the opening and the
  // closing one.
  if (text.GetLength() >= 2 && text[0] == '"' && text[text.GetLength() - 1] == '"') {
    return text.Mid(1, text.GetLength() - 2);
  }
  return text;
}

std::vector<CString> CHyperlink::ViewerArguments(const CString& program, const CString& target) {
  std::vector<CString> argv = CommandLineToArgv(program);
  // Added as one element, so blanks in the target do not split it.
  argv.push_back(Unquoted(target));
  return argv;
}

INT_PTR CHyperlink::Open(int showCommand) {
  return OpenWithKeys(showCommand, wxGetKeyState(WXK_SHIFT), wxGetKeyState(WXK_CONTROL));
}

INT_PTR CHyperlink::OpenWithKeys(int showCommand, bool shift, bool ctrl) {
  CString quotedTarget = Quoted(m_target);
  INT_PTR result;
  // Shift is tested first, so Shift together with Ctrl starts the viewer and copies nothing.
  if (shift) {
    result = StartViewer();
  } else if (ctrl) {
    CopyTextToClipboard(quotedTarget);
    ShowInformation(FormatString("%s has been copied into clipboard", quotedTarget.GetString()));
    // The early return keeps this 0 away from the check below, which would report it as a failed
    // start.
    return 0;
  } else {
    // An argument vector carries the target itself: the quotes were the command line's.
    HINSTANCE started =
        ShellExecute(nullptr, "open", Unquoted(m_target), m_arguments, nullptr, showCommand);
    result = reinterpret_cast<INT_PTR>(started);
  }
  // ShellExecute's convention: values up to 32 are error codes. StartViewer keeps to it with its
  // SE_ERR_* codes, and its 42 merely stands above the limit.
  if (result <= 32) {
    ShowInformation(FormatString("Unable to start '%s' (%s)", m_target.GetString(),
                                 GetShellExecuteErrorText(static_cast<DWORD>(result))));
  }
  return result;
}

INT_PTR CHyperlink::StartViewer() const {
  std::vector<CString> argv = ViewerArguments(m_program, m_target);
  // Fewer than two elements means that the program's command line gave none, so there is nothing
  // to start.
  if (argv.size() < 2 || m_target.IsEmpty()) return SE_ERR_FNF;
  HANDLE process = StartProcess(argv, nullptr);
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
  CloseHandle(process);
  return 42;
}

void CHyperlink::ShowInformation(const CString& text) {
  ShowInformationBox(GetParent(), text);
}

// WM_LBUTTONUP, WM_LBUTTONDBLCLK and WM_RBUTTONUP: the keys are those of the click itself.
void CHyperlink::OnLeftUp(wxMouseEvent& event) {
  if (m_clickMode == HYPERLINK_CLICK_SINGLE) OpenWithKeys(SW_SHOWNORMAL, event.ShiftDown(), event.ControlDown());
  event.Skip();
}

void CHyperlink::OnLeftDoubleClick(wxMouseEvent& event) {
  if (m_clickMode == HYPERLINK_CLICK_DOUBLE) OpenWithKeys(SW_SHOWNORMAL, event.ShiftDown(), event.ControlDown());
  event.Skip();
}

void CHyperlink::OnRightUp(wxMouseEvent& event) {
  // A right click acts only with Ctrl held, whatever the click mode is.
  if (event.ControlDown()) OpenWithKeys(SW_SHOWNORMAL, event.ShiftDown(), true);
  event.Skip();
}
