// The jobs of a CUPS printer come from its queue: listed and counted through cupsGetJobs, cancelled
// through cupsCancelJob, against a private cupsd whose queue is stopped so that jobs stay.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"

namespace {

// Gives the exit code of the program, or -1 when it cannot be started or ends by a signal. The
// arguments are taken by value because argv points into these strings until the spawn is done.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpoolerJobsIntegrationTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_TRUE(m_cups.Running());
    setenv("CUPS_SERVER", m_cups.Address().c_str(), 1);
    // libcups remembers the server it has once looked up, so the environment alone could leave an
    // earlier address in use.
    cupsSetServer(m_cups.Address().c_str());
    // A stopped queue still accepts jobs but prints none, so both jobs are there to be counted
    // when the test asks.
    ASSERT_EQ(0, RunProgram({"cupsdisable", "-h", m_cups.Address(), "testq"}));
  }
  // Null drops the address of the private server, so that a later test looks its server up anew.
  void TearDown() override { cupsSetServer(nullptr); }

  CupsServer m_cups;
};

TEST_F(SpoolerJobsIntegrationTest, QueueJobsAreListedCountedAndCancelled) {
  ASSERT_EQ("", PrintRaw("testq", "first job"));
  ASSERT_EQ("", PrintRaw("testq", "second job"));
  PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinter("testq", &h, &all));

  std::vector<BYTE> buffer(8192);
  DWORD needed = 0, returned = 0;
  ASSERT_TRUE(GetPrinter(h, 2, buffer.data(), 8192, &needed));
  // Read before EnumJobs fills the same buffer and overwrites the printer record.
  EXPECT_EQ(2u, reinterpret_cast<PRINTER_INFO_2*>(buffer.data())->cJobs);
  ASSERT_TRUE(EnumJobs(h, 0, 10, 1, buffer.data(), 8192, &needed, &returned));
  ASSERT_EQ(2u, returned);
  auto* jobs = reinterpret_cast<JOB_INFO_1*>(buffer.data());
  EXPECT_STREQ("test document", jobs[0].pDocument);
  DWORD first = jobs[0].JobId, second = jobs[1].JobId;
  EXPECT_LT(first, second);

  ASSERT_TRUE(SetJob(h, first, 0, nullptr, JOB_CONTROL_CANCEL));
  cups_job_t* active = nullptr;
  // This asks the server directly, past the spooler, so it proves that the cancellation reached
  // the queue. The 0 asks for the jobs of all users.
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &active, "testq", 0, CUPS_WHICHJOBS_ACTIVE);
  ASSERT_EQ(1, count);
  EXPECT_EQ(static_cast<int>(second), active[0].id);
  cupsFreeJobs(count, active);
  EXPECT_FALSE(SetJob(h, first, 0, nullptr, JOB_CONTROL_CANCEL)) << "no longer active";
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  ClosePrinter(h);
}

}  // namespace
