// The CUPS monitor: raw jobs to the queues of the CUPS server that libcups reaches.
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/PortMonitor.h"
#include "platform/Spooler.h"
#include "platform/SpoolerJobs.h"
#include "platform/WinError.h"

namespace {

const char* const kPrefix = "CUPS:";

// cupsLastError() holds the status of the latest libcups request, so this must run straight after
// the call that failed. A status without a case of its own becomes ERROR_WRITE_FAULT.
DWORD CupsError() {
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND: return ERROR_INVALID_PRINTER_NAME;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED: return ERROR_ACCESS_DENIED;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return ERROR_CONNECTION_REFUSED;
    default: return ERROR_WRITE_FAULT;
  }
}

class CupsPortMonitor : public PortMonitor {
 public:
  const char* Name() const override { return "CUPS Port"; }
  const char* DllName() const override { return "libcups.so.2"; }
  const char* PortDescription() const override { return "CUPS queue"; }

  CStringArray Ports() const override {
    CStringArray ports;
    for (const MonitorPrinter& printer : Printers()) ports.Add(printer.port);
    return ports;
  }

  std::vector<MonitorPrinter> Printers() const override {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<MonitorPrinter> printers;
    for (int i = 0; i < count; ++i) {
      const cups_dest_t& dest = dests[i];
      // An instance is a named set of options on a queue, with the same dest.name; listing it
      // would repeat the queue's port.
      if (dest.instance) continue;
      MonitorPrinter printer;
      printer.name = dest.name;
      printer.port = CString(kPrefix) + dest.name;
      printer.comment = Option(dest, "printer-info");
      printer.location = Option(dest, "printer-location");
      if (Option(dest, "printer-state") == "5") printer.status = PRINTER_STATUS_PAUSED;
      printers.push_back(printer);
    }
    cupsFreeDests(count, dests);
    return printers;
  }

  std::vector<MonitorJob> Jobs(const CString& port) const override {
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of every user, and CUPS_WHICHJOBS_ACTIVE leaves out those completed,
    // cancelled or aborted.
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue(port), 0, CUPS_WHICHJOBS_ACTIVE);
    std::vector<MonitorJob> result;
    for (int i = 0; i < count; ++i) {
      MonitorJob job;
      job.id = static_cast<DWORD>(jobs[i].id);
      job.document = jobs[i].title ? jobs[i].title : "";
      job.user = jobs[i].user ? jobs[i].user : "";
      job.status = JobStatus(jobs[i].state);
      job.submitted = jobs[i].creation_time;
      result.push_back(job);
    }
    cupsFreeJobs(count, jobs);
    // Oldest first; creation times are whole seconds, so the id settles the order of jobs made
    // within the same second.
    std::sort(result.begin(), result.end(), [](const MonitorJob& a, const MonitorJob& b) {
      return a.submitted != b.submitted ? a.submitted < b.submitted : a.id < b.id;
    });
    return result;
  }

  // For a cancel, "not found" is taken to mean the job, so it becomes ERROR_INVALID_PARAMETER
  // instead of CupsError()'s ERROR_INVALID_PRINTER_NAME.
  DWORD CancelJob(const CString& port, DWORD id) override {
    if (cupsCancelJob2(CUPS_HTTP_DEFAULT, Queue(port), static_cast<int>(id), 0) == IPP_STATUS_OK) return ERROR_SUCCESS;
    return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? ERROR_INVALID_PARAMETER : CupsError();
  }

  // The spool file is opened before CUPS is asked for anything, so a missing file leaves no empty
  // job in the queue. The descriptor is closed here whatever Send returns.
  DWORD Deliver(const CString& port, const SpoolJob& job) override {
    CString queue = Queue(port);
    int fd = open(job.spoolPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
    DWORD rc = Send(queue, job, fd);
    close(fd);
    return rc;
  }

 private:
  // Cuts off the five characters of kPrefix that Printers() puts before the name: "CUPS:office"
  // gives "office". The prefix is not checked, so the port must be one of this monitor's.
  static CString Queue(const CString& port) {
    return port.Mid(static_cast<int>(std::char_traits<char>::length(kPrefix)));
  }

  static DWORD JobStatus(ipp_jstate_t state) {
    switch (state) {
      case IPP_JSTATE_HELD:
      case IPP_JSTATE_STOPPED: return JOB_STATUS_PAUSED;
      case IPP_JSTATE_PROCESSING: return JOB_STATUS_PRINTING;
      default: return 0;
    }
  }

  static CString Option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value ? CString(value) : CString();
  }

  // Creates the job, opens one raw document in it, streams the file in blocks and closes the
  // document; success is reported only when that close returns IPP_STATUS_OK.
  static DWORD Send(const CString& queue, const SpoolJob& job, int fd) {
    int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue, job.document, 0, nullptr);
    if (id == 0) return CupsError();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue, id, job.document, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      return CupsError();
    }
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
        // errno is turned into the result first, since the libcups calls below may overwrite it.
        // The job is then cancelled so that a partial file is not left to print.
        DWORD rc = n < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, id, 0);
        return rc;
      }
    }
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, queue) == IPP_STATUS_OK ? ERROR_SUCCESS : CupsError();
  }
};

}  // namespace

PortMonitor& CupsMonitor() {
  static CupsPortMonitor monitor;
  return monitor;
}
