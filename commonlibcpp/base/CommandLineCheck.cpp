/*
 * Parses a program's command line, checks its yes/no options and handles help, so that the caller
 * goes on only after TRUE. On FALSE the message or usage is already printed and exitCode is set.
 */
#include "commonlibcpp/base/CommandLineCheck.h"

#include <cstdio>

#include "commonlibcpp/base/CommandLineParser.h"
#include "commonlibcpp/base/PathUtils.h"

namespace {

// The parse, then the flag values: FALSE with the reason in errorText.
BOOL Accepted(CommandLineParser& parser, int count, const char* const* arguments,
              std::initializer_list<const char*> flagOptions) {
  // Set before Parse so that it applies to this parse.
  parser.twoDashOptions = TRUE;
  if (!parser.Parse(count, arguments)) return FALSE;
  for (const char* name : flagOptions) {
    CString value = parser.GetOptionValue(name);
    // An option that was not given passes; "YES" and "0" are accepted, "true" is refused.
    if (!parser.IsOptionSet(name) || value.CompareNoCase("yes") == 0 || value.CompareNoCase("no") == 0 ||
        value == "1" || value == "0") {
      continue;
    }
    parser.errorText.Format("option '%s' takes Yes or No (got '%s')", name, value.GetString());
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL CheckCommandLine(CommandLineParser& parser, int count, const char* const* arguments, int& exitCode,
                      std::initializer_list<const char*> flagOptions) {
  if (!Accepted(parser, count, arguments, flagOptions)) {
    std::fprintf(stderr, "%s: %s\n%s", GetProgramName().GetString(), parser.errorText.GetString(),
                 parser.Usage().GetString());
    exitCode = 2;
    return FALSE;
  }
  // Reached only after the checks, so a bad flag value gives exit code 2 even when help is
  // requested.
  if (parser.IsOptionSet("help")) {
    std::fputs(parser.Usage().GetString(), stdout);
    exitCode = 0;
    return FALSE;
  }
  return TRUE;
}
