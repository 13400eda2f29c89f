/*
 * Checks the client package's command line without running the installer: the usage text in full,
 * and which argument lists are taken or refused. Options are declared on a parser before it
 * parses, and a new parser serves each case because the error text is kept in it.
 */
#include <gtest/gtest.h>

#include "client/installers/ClientPackageInstaller.h"
#include "commonlibcpp/base/CommandLineParser.h"

namespace {

// The program name in the first row is that of the running test program. Short option names are
// padded to a common column, while longer ones push their colon to the right.
TEST(InstallerOptions, UsageRowsOfTheClientPackage) {
  CommandLineParser parser;
  DeclareClientPackageOptions(parser, FALSE);
  EXPECT_EQ(parser.Usage().str(),
            "Usage: installers_tests [Options] \n"
            "where options are:\n"
            "    -uninstall            : Uninstall Trovanel Client\n"
            "    -RemoveOldDelvane <value> : <No(Default)|Yes> Remove a previous install of Delvane if existing (Old DLL vdDelvaneN.dll)\n"
            "    -DelvaneCompatibility <value> : <No(Default)|Yes> Install Delvane compatible DLL (vdDlvneN.dll) with Trovanel Client DLL\n"
            "    -InstallerMode <value> : <No> | Yes(Default)> Installer mode\n"
            "    -RegisterUninstaller  : Register uninstaller\n"
            "    -AutoRemove           : Remove executable from its original directory\n"
            "    -RegisterReaderInHKLM <value> : Register the specified reader in HKLM\n"
            "    -RegisterAutoHideFoxitInHKLM : Register Foxit to be auto hidden in HKLM while printing\n"
            "    -quiet                : Don't display any messages\n"
            "    -help                 : Display help screen\n"
            "    -IsLocalAdmin         : Check if current user is local administrator\n"
            "\r\n");
}

TEST(InstallerOptions, ParsesAsTheInstallersExpect) {
  // An empty error text means the list must parse. With named TRUE the two options shown are not
  // declared, so they are refused as unknown even when written correctly.
  const struct {
    BOOL named;
    std::vector<const char*> arguments;
    const char* error;
  } cases[] = {
      {FALSE, {"-InstallerMode"}, "missing value for option 'InstallerMode'"},
      {FALSE, {"/U"}, ""},
      {FALSE, {"-rdl", "Yes", "-isadm", "-dlc", "No"}, ""},
      {FALSE, {"--", "-x"}, "too many arguments '-x'"},
      {TRUE, {"-uninstall"}, "unknown option 'uninstall'"},
      {TRUE, {"-DelvaneCompatibility", "No"}, "unknown option 'DelvaneCompatibility'"},
  };
  for (const auto& c : cases) {
    CommandLineParser parser;
    DeclareClientPackageOptions(parser, c.named);
    EXPECT_EQ(parser.Parse(static_cast<int>(c.arguments.size()), c.arguments.data()), c.error[0] ? FALSE : TRUE);
    EXPECT_EQ(parser.errorText, c.error);
  }
  CommandLineParser parser;
  DeclareClientPackageOptions(parser, FALSE);
  // The list holds no program name, just as main() passes argv + 1. The short form must be found
  // under the option's long name.
  const char* uninstall[] = {"/U"};
  ASSERT_TRUE(parser.Parse(1, uninstall));
  EXPECT_TRUE(parser.IsOptionSet("uninstall"));
}

}  // namespace
