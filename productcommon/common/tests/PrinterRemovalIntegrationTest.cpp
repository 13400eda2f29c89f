// Removing a printer whose queue is a CUPS queue: its jobs are cancelled through CUPS, and a deletion
// that the spooler refuses is a failure, forced or not; its port is named as the CUPS monitor names it.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "commonlibcpp/base/JSon.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

class PrinterRemovalIntegrationTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_TRUE(m_cups.Running());
    setenv("CUPS_SERVER", m_cups.Address().c_str(), 1);
    cupsSetServer(m_cups.Address().c_str());
    std::string address = m_cups.Address();
    char* argv[] = {const_cast<char*>("cupsdisable"), const_cast<char*>("-h"), address.data(),
                    const_cast<char*>("testq"), nullptr};
    pid_t pid = -1;
    int status = -1;
    ASSERT_EQ(0, posix_spawnp(&pid, "cupsdisable", nullptr, nullptr, argv, environ));
    waitpid(pid, &status, 0);
    ASSERT_EQ(0, status);
  }
  void TearDown() override { cupsSetServer(nullptr); }

  static int ActiveJobs() {
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "testq", 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
  }

  CupsServer m_cups;
};

TEST_F(PrinterRemovalIntegrationTest, QueueJobsAreCancelledAndARefusedDeletionFails) {
  ASSERT_EQ("", PrintRaw("testq", "one"));
  ASSERT_EQ("", PrintRaw("testq", "two"));
  ASSERT_EQ(2, ActiveJobs());
  // The stopped queue stays busy once empty: without force that is the end.
  EXPECT_FALSE(CPrinterConfig::DeletePrinter("testq", 2, FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), GetLastError());
  EXPECT_EQ(0, ActiveJobs()) << "the jobs were cancelled through CUPS";
  EXPECT_FALSE(CPrinterConfig::DeletePrinter("testq", 1, TRUE)) << "the spooler cannot delete a CUPS queue";
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
}

TEST_F(PrinterRemovalIntegrationTest, ACupsQueuesPortIsNamedByItsMonitor) {
  CPrinterConfig printer;
  ASSERT_TRUE(printer.ReadPrinterConfig("testq"));
  CJSon json;
  json.CreateObject();
  printer.ToJson(json);
  EXPECT_EQ("CUPS queue", json.GetString("PortTypeStr")) << printer.GetPortName();
}

}  // namespace
