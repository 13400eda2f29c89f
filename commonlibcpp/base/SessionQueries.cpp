/*
 * Turns a connect-state number into its text: 0 gives "Active", 9 gives "Initialized", 10 and
 * above give "[UnknownStatus]".
 */
#include "commonlibcpp/base/SessionQueries.h"

const char* GetConnectStateText(DWORD state) {
  static const char* const kNames[] = {"Active",       "Connected", "Query connection", "Shadowing", "Disconnected",
                                       "Inactive",     "Listening", "Reinitialized",    "Down",      "Initialized"};
  return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "[UnknownStatus]";
}
