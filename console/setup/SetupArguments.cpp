/*
 * Recognises single command-line arguments for the setup, hides password values before they reach
 * the log, and prints the usage text. The masking looks at the argument before the one asked for,
 * so callers pass the whole argument list with an index and not a lone string. Argument 0 is taken
 * as the program's name and is left out of the masked line. The functions keep no state and can be
 * called in any order.
 */
#include "console/setup/SetupArguments.h"

#include <initializer_list>

namespace {

// The option character is cut off before the comparison, so "-dbPassword" and "/DBPASSWORD" both
// match. dbPasswordFile does not match, as its value is a path and not the password.
BOOL CarriesSecret(const CString& option) {
  return (option.Left(1) == "-" || option.Left(1) == "/") && option.Mid(1).CompareNoCase("dbPassword") == 0;
}

}  // namespace

CString MaskedArgument(const std::vector<CString>& arguments, size_t index) {
  // Index 1 has only the program's name before it, hence the test for more than 1. For {"adm",
  // "-dbPassword", "abc"}, index 2 gives "******" and index 1 stays readable.
  if (index > 1 && index < arguments.size() && CarriesSecret(arguments[index - 1])) return "******";
  // An index past the end gives an empty string instead of reading outside the vector.
  return index < arguments.size() ? arguments[index] : CString();
}

CString MaskedCommandLine(const std::vector<CString>& arguments) {
  CString line;
  for (size_t i = 1; i < arguments.size(); ++i) line += (i > 1 ? " " : "") + MaskedArgument(arguments, i);
  return line;
}

namespace {

// Just one leading character is removed, so a name that itself starts with '-' stands for the
// double-dash spelling: "--help" is compared as "-help".
BOOL IsOptionNamed(const CString& argument, std::initializer_list<LPCTSTR> names) {
  if (argument.Left(1) != "-" && argument.Left(1) != "/") return FALSE;
  for (LPCTSTR name : names) {
    if (argument.Mid(1).CompareNoCase(name) == 0) return TRUE;
  }
  return FALSE;
}

}  // namespace

BOOL IsHelpArgument(const CString& argument) { return IsOptionNamed(argument, {"h", "help", "-help"}); }

BOOL IsVersionArgument(const CString& argument) { return IsOptionNamed(argument, {"v", "version", "-version"}); }

// This text is not derived from the option table in ReadArguments, so a new or changed option has
// to be entered in both places.
void PrintSetupUsage(FILE* stream) {
  fputs("usage: TrovanelAdm [option...]   (without options: the servers window)\n"
        "  -install <install dir> <support dir>    install the selected modules\n"
        "  -uninstall <install dir> <support dir>  remove the installed modules\n"
        "  -registerTrovanelArchive 1, -registerTrovanelD 1, -registerTrovanelS 1, -registerTrovanelThin 1,\n"
        "  -registerTrovanelMobile 1               select a module for -install (each flag 0 or 1)\n"
        "  -trovanelDIdent <identifier>            the direct-print identifier\n"
        "  -trovanelSHost <host>                   the direct-print server host\n"
        "  -addPrinter <create 0|1> <install dir> <support dir> <driver> <printer> <type> [<driver dir>]\n"
        "                                          a printer (type Thin, PDF, Archive, ThinDirect or\n"
        "                                          ThinMappingDirect) or its driver, with -registerTrovanelThin 1\n"
        "  -installSQLiteODBCDriver <install dir> <support dir>\n"
        "  -dbUser <name>, -dbName <name>          the archive database's account and name\n"
        "  -dbPassword <password>                  the archive database's password; the command line is\n"
        "                                          visible to every account (the process list): prefer\n"
        "  -dbPasswordFile <file>|-                the password from the first line of a file only its owner\n"
        "                                          may read (0600), or of standard input for '-'\n"
        "  -registerShortcuts, -unregisterShortcuts, -cleanRegister\n"
        "  -mobileAPIListenAddress <address>, -mobileAPIListenPort <port>, -mobileServerHostName <host>,\n"
        "  -mobileSSLCertificate <file>, -mobileHTTPSListenAddress <address>, -mobileHTTPSListenPort <port>\n"
        "                                          (a port from 1 to 65535)\n"
        "  -h, --help                              this text\n"
        "  -v, --version                           the version\n",
        stream);
  // Pushes the text out at once, since a redirected stream may hold it in its buffer.
  fflush(stream);
}
