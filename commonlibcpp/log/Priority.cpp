/*
 * Translates priorities to names and back through one table that both functions search from the
 * top.
 */
#include "commonlibcpp/log/Priority.h"

namespace {

struct PriorityName {
  int value;
  const char* printed;
  const char* parsed;
};

// A null parsed name keeps an entry out of ParsePriority, so the text "UNDEFINED" is matched by no
// entry. Force can be parsed but prints as an empty text.
const PriorityName kPriorities[] = {
    {PRIORITY_UNDEFINED, "UNDEFINED", nullptr},
    {PRIORITY_OFF, "OFF", "Off"},
    {PRIORITY_FATAL, "FATAL", "Fatal"},
    {PRIORITY_ALERT, "ALERT", "Alert"},
    {PRIORITY_CRITICAL, "CRITICAL", "Critical"},
    {PRIORITY_ERROR, "ERROR", "Error"},
    {PRIORITY_WARN, "WARN", "Warn"},
    {PRIORITY_NOTICE, "NOTICE", "Notice"},
    {PRIORITY_INFO, "INFO", "Info"},
    {PRIORITY_DEBUG, "DEBUG", "Debug"},
    {PRIORITY_TRACE, "TRACE", "Trace"},
    {PRIORITY_NOTSET, "NOTSET", "NotSet"},
    {PRIORITY_ALL, "ALL", "All"},
    {PRIORITY_FORCE, "", "Force"},
};

}  // namespace

const char* GetPriorityName(int priority) {
  for (const PriorityName& entry : kPriorities) {
    if (entry.value == priority) return entry.printed;
  }
  return "Unconditional";
}

int ParsePriority(const char* text) {
  CString value(text);
  // "Critic" is a second spelling that the table, with one parsed name per entry, does not hold.
  if (value.CompareNoCase("Critic") == 0) return PRIORITY_CRITICAL;
  for (const PriorityName& entry : kPriorities) {
    if (entry.parsed && value.CompareNoCase(entry.parsed) == 0) return entry.value;
  }
  return PRIORITY_UNDEFINED;
}
