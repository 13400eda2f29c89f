// The jobs the spooler holds between StartDocPrinter and delivery: listed, counted and cancelled,
// also across processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/SpoolerJobs.h"
#include "platform/WinError.h"
#include "platform/tests/SpoolerFixture.h"

namespace {

// Jobs are started on handles of their own with default access, while m_admin, opened with all
// access, lists and cancels them. What one handle does must therefore show on another.
class SpoolerJobsTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    // The order matters: AddPrinter refuses a port that does not exist, and OpenPrinter a printer
    // that does not.
    AddLocalPort(m_out);
    AddTestPrinter("P", m_out);
    PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinter("P", &m_admin, &all));
  }
  void TearDown() override { ClosePrinter(m_admin); }

  // A handle of P with a started document of that name.
  static HANDLE Start(const char* document) {
    // The caller owns the handle and the open document. The checks are EXPECT because an ASSERT
    // cannot return from a function that gives a value.
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinter("P", &h, nullptr));
    DOC_INFO_1 doc{const_cast<LPTSTR>(document), nullptr, const_cast<LPTSTR>("RAW")};
    EXPECT_NE(0u, StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&doc)));
    return h;
  }

  // The strings of the returned entries point into buffer, so they last only until the buffer is
  // filled again or destroyed.
  std::vector<JOB_INFO_1> Jobs(std::vector<BYTE>& buffer, DWORD first = 0, DWORD count = 100) {
    DWORD needed = 0, returned = 0;
    // The first call only asks for the size. The extra byte below keeps the buffer from being
    // empty when there are no jobs.
    EnumJobs(m_admin, first, count, 1, nullptr, 0, &needed, &returned);
    buffer.assign(needed + 1, 0);
    EXPECT_TRUE(EnumJobs(m_admin, first, count, 1, buffer.data(), needed, &needed, &returned));
    auto* infos = reinterpret_cast<JOB_INFO_1*>(buffer.data());
    return std::vector<JOB_INFO_1>(infos, infos + returned);
  }

  // Counts through the printer's own record instead of EnumJobs, so that the tests check both ways
  // of seeing the jobs.
  DWORD JobCount() {
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    EXPECT_TRUE(GetPrinter(m_admin, 2, buffer.data(), 8192, &needed));
    return reinterpret_cast<PRINTER_INFO_2*>(buffer.data())->cJobs;
  }

  static void Write(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
  }

  std::string m_out = m_root / "out.prn";
  HANDLE m_admin = nullptr;
};

TEST_F(SpoolerJobsTest, HeldJobsAreListedCountedAndCancelled) {
  HANDLE first = Start("first\n100% done");
  HANDLE second = Start("second");
  Write(first, "one");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SpoolerJobs::Folder().GetString())) {
    if (!entry.is_regular_file()) continue;
    struct stat st{};
    ASSERT_EQ(0, stat(entry.path().c_str(), &st));
    // The mask 07777 also covers the set-id and sticky bits, so none of these may be set either.
    EXPECT_EQ(0600u, st.st_mode & 07777) << entry.path() << ": the record names the document";
    ++files;
  }
  EXPECT_EQ(4, files) << "a record and a spool file for each job";
  std::vector<BYTE> buffer;
  std::vector<JOB_INFO_1> jobs = Jobs(buffer);
  ASSERT_EQ(2u, jobs.size());
  EXPECT_STREQ("first\n100% done", jobs[0].pDocument) << "the record keeps any text";
  EXPECT_STREQ("second", jobs[1].pDocument);
  EXPECT_STREQ("P", jobs[0].pPrinterName);
  EXPECT_EQ(static_cast<DWORD>(JOB_STATUS_SPOOLING), jobs[0].Status);
  EXPECT_EQ(2u, jobs[1].Position);
  EXPECT_EQ(2u, JobCount());
  // The first index counts from 0 while Position counts from 1: skipping one job leaves the one
  // whose Position is 2.
  std::vector<JOB_INFO_1> tail = Jobs(buffer, 1, 5);
  ASSERT_EQ(1u, tail.size());
  DWORD secondId = tail[0].JobId;
  // The call for the tail refilled the buffer, so the earlier entries no longer have valid strings
  // and the list is read again.
  jobs = Jobs(buffer);
  DWORD firstId = jobs[0].JobId;

  JOB_INFO_3 ids[4]{};
  DWORD needed = 0, returned = 0;
  // Level 3 links the jobs by id, and a NextJobId of 0 ends the chain. The count of 10000 is only
  // an upper limit; two entries fit the array easily.
  ASSERT_TRUE(EnumJobs(m_admin, 0, 10000, 3, reinterpret_cast<LPBYTE>(ids), sizeof(ids), &needed, &returned));
  ASSERT_EQ(2u, returned);
  EXPECT_EQ(firstId, ids[0].JobId);
  EXPECT_EQ(secondId, ids[0].NextJobId);
  EXPECT_EQ(0u, ids[1].NextJobId);

  // The cancellation comes from m_admin, so the spooling handle learns of it only at its next
  // call.
  ASSERT_TRUE(SetJob(m_admin, firstId, 0, nullptr, JOB_CONTROL_CANCEL));
  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(first, const_cast<char*>("two"), 3, &written));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
  EXPECT_FALSE(EndDocPrinter(first));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
  EXPECT_FALSE(std::filesystem::exists(m_out)) << "a cancelled job is never delivered";
  EXPECT_EQ(1u, JobCount());

  EXPECT_FALSE(SetJob(m_admin, firstId, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(SetJob(m_admin, secondId, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  // This command is accepted but does not end the job: the write and the delivery below still
  // succeed.
  EXPECT_TRUE(SetJob(m_admin, secondId, 0, nullptr, JOB_CONTROL_SENT_TO_PRINTER));

  Write(second, "delivered");
  EXPECT_TRUE(EndDocPrinter(second));
  EXPECT_TRUE(std::filesystem::exists(m_out));
  EXPECT_EQ(0u, JobCount());
  // Checked while the cancelled job's handle is still open, so its files must be gone without
  // waiting for ClosePrinter.
  EXPECT_TRUE(std::filesystem::is_empty(SpoolerJobs::Folder().GetString())) << "no record or spool file is left";
  ClosePrinter(first);
  ClosePrinter(second);
}

TEST_F(SpoolerJobsTest, JobsOfOtherProcessesAreSeenAndThoseOfEndedOnesDropped) {
  // The child reports over ready that its job exists and then blocks on go. The parent can so list
  // and cancel a job that is surely held, and the child writes only after the cancellation.
  int ready[2], go[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(go));
  pid_t child = fork();
  if (child == 0) {
    HANDLE h = Start("from the child");
    char c = 0;
    if (write(ready[1], "r", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
    DWORD written = 0;
    BOOL wrote = WritePrinter(h, const_cast<char*>("x"), 1, &written);
    // The child must leave by _exit, or it would go on to run the rest of the test program. Its
    // exit code is the only result the parent sees: 0 as expected, 1 for a wrong answer, 3 for a
    // broken pipe.
    _exit(!wrote && GetLastError() == ERROR_PRINT_CANCELLED && !EndDocPrinter(h) ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  std::vector<BYTE> buffer;
  std::vector<JOB_INFO_1> jobs = Jobs(buffer);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_STREQ("from the child", jobs[0].pDocument);
  EXPECT_TRUE(SetJob(m_admin, jobs[0].JobId, 0, nullptr, JOB_CONTROL_CANCEL));
  ASSERT_EQ(1, write(go[1], "g", 1));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the spooling process sees the cancellation";

  child = fork();
  if (child == 0) {
    Start("abandoned");
    _exit(0);  // the record stays behind
  }
  // Reaping comes before the count, because until then the ended child still has its process id.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // Nothing else touches the spooler between the child's end and the check of the folder, so this
  // count is what has to clear the abandoned files away.
  EXPECT_EQ(0u, JobCount()) << "the job of an ended process is no job";
  EXPECT_TRUE(std::filesystem::is_empty(SpoolerJobs::Folder().GetString()));
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

TEST(SpoolerJobRecord, TextRoundTripsAndForeignTextIsNoJob) {
  HeldJob job;
  job.id = 42;
  // The name holds the literal text %0A next to a real line break; the two must come back as
  // different things.
  job.printer = "P%0A\r\nx";
  job.document = "%%";
  job.owner = 1000;
  job.process = 77;
  job.submitted = 1700000000;
  job.status = JOB_STATUS_PRINTING;
  HeldJob back = SpoolerJobs::Parse(SpoolerJobs::Format(job));
  EXPECT_EQ(42u, back.id);
  EXPECT_EQ(job.printer, back.printer);
  EXPECT_EQ(job.document, back.document);
  EXPECT_EQ(1000u, back.owner);
  EXPECT_EQ(77, back.process);
  EXPECT_EQ(1700000000, back.submitted);
  EXPECT_EQ(static_cast<DWORD>(JOB_STATUS_PRINTING), back.status);
  // An id of 0 means no job. Even a text with a valid id line gives 0 when the other fields are
  // missing.
  for (const char* text : {"", "id=5\n", "garbage", "printer=%"}) EXPECT_EQ(0u, SpoolerJobs::Parse(text).id) << text;
}

}  // namespace
