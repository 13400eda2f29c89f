/*
 * Appends one line to the caller's text without clearing it first.
 */
#include "commonlibcpp/log/SimpleLayout.h"

BOOL CSimpleLayout::Format(const CLoggingEvent& event, CString& text) {
  text += GetPriorityName(event.m_priority);
  text += " - ";
  text += event.m_message;
  text += "\r\n";
  return TRUE;
}
