/*
 * Gives derived layouts neutral defaults: no known parameters, no header or footer, and an event
 * written as its bare message with a line feed.
 */
#include "commonlibcpp/log/LayoutSkeleton.h"

BOOL CLayoutSkeleton::SetParam(const char*, const char*) { return FALSE; }

CString CLayoutSkeleton::GetParam(const char*) const { return CString(); }

BOOL CLayoutSkeleton::Header(CString& text, const char*, const char*) {
  text.Empty();
  return FALSE;
}

BOOL CLayoutSkeleton::Footer(CString& text, const char*, const char*) {
  text.Empty();
  return FALSE;
}

BOOL CLayoutSkeleton::Format(const CLoggingEvent& event, CString& text) {
  text += event.m_message;
  text += '\n';
  return TRUE;
}
