/*
 * Adds the message and line end after whatever the text already holds.
 */
#include "commonlibcpp/log/BasicLayout.h"

BOOL CBasicLayout::Format(const CLoggingEvent& event, CString& text) {
  text += event.m_message;
  text += "\r\n";
  return TRUE;
}
