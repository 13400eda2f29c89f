#include "commonlibcpp/logwindow/LogBox.h"

#include <wx/app.h>

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>

namespace {

// The boxes that exist, by handle. Any thread looks a handle up; the boxes are made and destroyed on
// the window's thread, so a box found there stays valid while that thread uses it.
std::mutex g_boxesLock;
std::map<intptr_t, CLogBox*> g_boxes;
intptr_t g_lastHandle = 0;

CLogBox* FindBox(HWND handle) {
  std::lock_guard<std::mutex> lock(g_boxesLock);
  auto found = g_boxes.find(reinterpret_cast<intptr_t>(handle));
  return found == g_boxes.end() ? nullptr : found->second;
}

// Formatting operations cut their text at 1999 characters.
const int kPrintBuffer = 2000;

}  // namespace

CLogBox::CLogBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, wxEmptyString, pos, size, style | wxTE_MULTILINE | wxTE_READONLY) {
  std::lock_guard<std::mutex> lock(g_boxesLock);
  m_handle = reinterpret_cast<HWND>(++g_lastHandle);
  g_boxes[g_lastHandle] = this;
}

CLogBox::~CLogBox() {
  std::lock_guard<std::mutex> lock(g_boxesLock);
  g_boxes.erase(reinterpret_cast<intptr_t>(m_handle));
}

CString CLogBox::GetHandleText() const {
  CString text;
  text.Format("LogBoxHandle:%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_handle)));
  return text;
}

BOOL CLogBox::IsLogBox(HWND handle) { return handle && FindBox(handle) ? TRUE : FALSE; }

BOOL CLogBox::PostText(HWND handle, const CString& text, int maxLines, BOOL autoScroll) {
  if (!IsLogBox(handle) || !wxTheApp) return FALSE;
  // Queued, never waited for: the box adds the text when the window's thread serves its events.
  wxTheApp->CallAfter([handle, text, maxLines, autoScroll] {
    if (CLogBox* box = FindBox(handle)) box->WriteLimited(text, maxLines, autoScroll);
  });
  return TRUE;
}

CString CLogBox::GetText() const { return CString(GetValue().utf8_string().c_str()); }

void CLogBox::SetText(LPCTSTR text) { ChangeValue(wxString::FromUTF8(text ? text : "")); }

void CLogBox::AppendText(LPCTSTR text, BOOL convertLineFeeds) {
  CString added(text ? text : "");
  if (convertLineFeeds) added.Replace("\r\n", "\n");
  wxTextCtrl::AppendText(wxString::FromUTF8(added.GetString()));
  ScrollToEnd();
}

CString CLogBox::FormatArgs(LPCTSTR format, va_list args) {
  char buffer[kPrintBuffer];
  vsnprintf(buffer, sizeof buffer, format, args);
  return CString(buffer);
}

CString CLogBox::TimeStamp() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  CString stamp;
  stamp.Format("%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour, local.tm_min, local.tm_sec);
  return stamp;
}

void CLogBox::Print(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  CString text = FormatArgs(format, args);
  va_end(args);
  AppendText(text, TRUE);
}

void CLogBox::PrintLine(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  CString text = FormatArgs(format, args);
  va_end(args);
  AppendText(text + "\n", TRUE);
}

void CLogBox::PrintTimed(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  CString text = FormatArgs(format, args);
  va_end(args);
  AppendText(TimeStamp() + text, TRUE);
}

void CLogBox::PrintTimedLine(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  CString text = FormatArgs(format, args);
  va_end(args);
  AppendText(TimeStamp() + text + "\n", TRUE);
}

void CLogBox::AppendTimedLine(LPCTSTR text) { AppendText(TimeStamp() + (text ? text : "") + "\n", TRUE); }

void CLogBox::WriteLimited(const CString& text, int maxLines, BOOL autoScroll) {
  if (IsEditable()) SetEditable(false);
  // The part after the last "\n" counts as a line: a box of "a\nb\n" holds three.
  if (maxLines != -1 && GetNumberOfLines() >= maxLines) {
    size_t end = GetValue().find('\n');
    if (end != wxString::npos) Remove(0, static_cast<long>(end) + 1);
  }
  CString added(text);
  added.Replace("\r\n", "\n");
  // The toolkit follows an append only while the view shows the end, so a box the user scrolled up
  // stays where it is without auto-scroll.
  wxTextCtrl::AppendText(wxString::FromUTF8(added.GetString()));
  if (autoScroll) ScrollToEnd();
}

void CLogBox::ScrollToEnd() { ShowPosition(GetLastPosition()); }
