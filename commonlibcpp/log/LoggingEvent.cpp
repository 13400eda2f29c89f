/*
 * Starts an event with visible placeholder texts, priority NOTSET and zero elapsed time.
 */
#include "commonlibcpp/log/LoggingEvent.h"

CLoggingEvent::CLoggingEvent()
    : m_message("[MessageNotSet]"),
      m_category("[CategoryNotSet]"),
      m_thread("[ThreadNameNotSet]"),
      m_priority(PRIORITY_NOTSET),
      m_elapsed(0) {}
