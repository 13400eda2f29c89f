/*
 * Reports an empty parameter text, whatever the appender's name or threshold.
 */
#include "commonlibcpp/log/NullAppender.h"

CString CNullAppender::GetAppenderParams() const { return CString(); }
