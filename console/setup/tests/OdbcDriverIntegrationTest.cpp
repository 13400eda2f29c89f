// The SQLite ODBC driver and the archive's data source registered with unixODBC's odbcinst into the
// test's own ODBCSYSINI folder, then used by isql.
#include <gtest/gtest.h>

#include "console/setup/TrovanelAdmApp.h"
#include "console/setup/tests/SetupFixture.h"

namespace {

class OdbcDriverTest : public SetupFixture {};

TEST_F(OdbcDriverTest, TheRegisteredDriverOpensAnArchiveDatabase) {
  // Without ODBCSYSINI the registrations go to the root's etc, which the setup names for odbcinst and
  // for the programs started after it.
  ScopedEnv odbc("ODBCSYSINI", nullptr);
  std::string machineIni = ReadFileBytes("/etc/odbcinst.ini");
  CTrovanelAdmApp app;
  ASSERT_TRUE(app.InstallSQLiteODBCDriver(Folder("support").c_str())) << LogText();
  std::string drivers;
  ASSERT_EQ(Run({"odbcinst", "-q", "-d"}, &drivers), 0);
  EXPECT_NE(drivers.find("[SQLite3 ODBC Driver]"), std::string::npos) << drivers;
  EXPECT_NE(ReadFileBytes(m_root / "etc/odbcinst.ini").find("libsqlite3odbc.so"), std::string::npos);

  std::string database = Folder("data/TrovanelArchiveDB") + "/TrovanelArchive.sql3", output;
  ASSERT_EQ(Run({"isql", "-b", "-k", "Driver=SQLite3 ODBC Driver;Database=" + database}, &output,
                "CREATE TABLE documents (name VARCHAR(40))\nINSERT INTO documents VALUES ('report.pdf')\n"
                "SELECT name FROM documents\n"),
            0)
      << output;
  EXPECT_NE(output.find("report.pdf"), std::string::npos) << output;

  ASSERT_TRUE(app.AddSQLiteSystemDsn((m_root / "data").c_str())) << LogText();
  std::string sources;
  ASSERT_EQ(Run({"odbcinst", "-q", "-s", "-l"}, &sources), 0);
  EXPECT_NE(sources.find("[TrovanelArchiveSQLite]"), std::string::npos) << sources;
  ASSERT_EQ(Run({"isql", "-b", "TrovanelArchiveSQLite"}, &output, "SELECT name FROM documents\n"), 0) << output;
  EXPECT_NE(output.find("report.pdf"), std::string::npos) << output;
  EXPECT_EQ(app.GetFailedSteps(), 0);
  EXPECT_EQ(ReadFileBytes("/etc/odbcinst.ini"), machineIni) << "nothing written outside the root";
}

}  // namespace
