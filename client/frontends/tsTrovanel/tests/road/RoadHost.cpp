// The session host's side of the print road test: started inside the xrdp session by the session
// manager's window-manager script, it drives the client print agent through CIndWtsCtxApiTrovanel and
// writes one "<step> ok|FAIL <detail>" line per step to the results file, then "DONE". Last, the
// console's client administration page logic lists the sessions and fetches the client log from the
// row of its own session.
// Usage: RoadHost <results> <device work folder> <raw file> <pdf file> [bench-print | bench-raw]
// The benchmark modes time one transfer of the raw file instead: PrintFile to "roadplain" (ended by an
// acknowledged command), or the bare file through the channel to the benchmark's bare add-in (ended by
// its 8-byte answer); the line is "<mode> ok <seconds>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "console/channel/IndWtsCtxApiTrovanel.h"
#include "console/ui/ClientAdmSessions.h"
#include "platform/WinError.h"

namespace {

std::ofstream s_results;

void Report(const char* step, bool ok, const std::string& detail) {
  s_results << step << (ok ? " ok " : " FAIL ") << detail << std::endl;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// chansrv takes a moment to serve the channel after the session starts, a long one on a busy machine.
bool OpenWithRetry(CIndWtsCtxApiTrovanel& host) {
  for (int i = 0; i < 3000; ++i) {
    if (host.ChannelOpen(0xFFFFFFFF)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void PrintBoth(CIndWtsCtxApiTrovanel& host, const std::string& raw) {
  struct {
    const char* step;
    const char* printer;
    BOOL compressed;
  } jobs[] = {{"print-raw", "roadplain", FALSE}, {"print-compressed", "roadpacked", TRUE}};
  for (const auto& job : jobs) {
    DWORD rawBytes = 0, sent = 0;
    CString error;
    auto start = std::chrono::steady_clock::now();
    bool ok = host.PrintFile(raw.c_str(), job.printer, "road test", job.compressed, 0, rawBytes, sent, error);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char detail[256];
    std::snprintf(detail, sizeof(detail), "%u raw %u sent %.3f s %s", rawBytes, sent, seconds, error.GetString());
    Report(job.step, ok, detail);
  }
}

void RoundTrip(CIndWtsCtxApiTrovanel& host, const std::string& workDir, const std::string& raw,
               const std::string& results) {
  CString error;
  std::string remote = workDir + "/road-put.bin";
  std::string back = results + ".back";
  bool ok = host.PutFile(raw.c_str(), remote.c_str(), 0, error) &&
            host.GetFile(remote.c_str(), back.c_str(), 0, 0, error) && ReadAll(back) == ReadAll(raw);
  Report("put-get", ok, error.str());
  std::string log = results + ".clientlog";
  ok = host.GetClientLogFile(log.c_str(), 0, error);
  std::string text = ReadAll(log);
  Report("client-log", ok && text.size() <= 8192 && text.find("Datas arrival") != std::string::npos,
         std::to_string(text.size()) + " bytes " + error.str());
}

void EnumAndPrintPdf(CIndWtsCtxApiTrovanel& host, const std::string& workDir, const std::string& pdf) {
  BYTE drives[VC_DRIVES_SIZE] = {};
  Report("enum-drives", host.EnumDrives(drives), host.GetLastErrorText().str());
  CString error;
  bool ok = host.PutFile(pdf.c_str(), (workDir + "/road.pdf").c_str(), 0, error);
  // A V2 print request: printed at once (preview 0), straight to the default printer (action 2).
  std::string request = "00?1>0?89>%TEMP%\\TrovanelClient\\road.pdf?0?2";
  DWORD written = 0;
  ok = ok && host.VirtualChannelWrite(request.c_str(), static_cast<DWORD>(request.size() + 1), &written);
  Report("print-pdf", ok, error.str());
}

// "adm-session" names the own session's row (user, protocol, session id); "adm-log" a whole line of
// the log the page fetched through that row (through the current session when none is listed), or
// the page's error.
void ClientAdministration() {
  CListCells cells;
  CClientAdmSessions::InitColumns(cells, 9);
  CClientAdmSessions::Fill(cells);
  int own = -1;
  for (int row = 0; row < cells.GetItemCount(); ++row) {
    if (cells.GetCellText(row, 0).Find(" (*)") >= 0) own = row;
  }
  if (own < 0) {
    // Without logind the list is empty; with no row selected the page asks the current session.
    Report("adm-session", false, std::to_string(cells.GetItemCount()) + " rows, none is the own session");
  } else {
    cells.SelectOnlyItem(own);
    Report("adm-session", true,
           std::string(cells.GetCellText(own, 0).str()) + "|" + cells.GetCellText(own, 3).str() + "|" +
               cells.GetCellText(own, 4).str());
  }
  CClientAdmSessions page;
  CString title, text, error;
  bool ok = page.FetchClientLog(cells, title, text, error);
  // The text is the log's tail, which may start inside a line: its second line is a whole one.
  const std::string& all = text.str();
  size_t from = all.find("\r\n");
  size_t to = from == std::string::npos ? from : all.find("\r\n", from + 2);
  bool whole = to != std::string::npos;
  Report("adm-log", ok && whole, ok ? (whole ? all.substr(from + 2, to - from - 2) : all) : error.str());
}

bool SendBare(CIndWtsCtxApiTrovanel& host, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    DWORD written = 0;
    size_t piece = std::min<size_t>(VC_FRAME_MAX, bytes.size() - at);
    if (!host.VirtualChannelWrite(bytes.data() + at, static_cast<DWORD>(piece), &written) && written == 0 &&
        GetLastError() != ERROR_SUCCESS) {
      return false;
    }
    at += written;
    if (written == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  char answer[8];
  for (DWORD got = 0; got < sizeof(answer);) {
    DWORD read = 0;
    if (!host.VirtualChannelRead(60000, answer + got, sizeof(answer) - got, &read)) return false;
    got += read;
  }
  return true;
}

void Bench(CIndWtsCtxApiTrovanel& host, const std::string& mode, const std::string& raw) {
  auto start = std::chrono::steady_clock::now();
  bool ok;
  if (mode == "bench-raw") {
    ok = SendBare(host, ReadAll(raw));
  } else {
    DWORD rawBytes = 0, sent = 0;
    CString error, version;
    ok = host.PrintFile(raw.c_str(), "roadplain", "road bench", FALSE, 0, rawBytes, sent, error) &&
         host.GetClientVersion(version);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Report(mode.c_str(), ok, std::to_string(seconds));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return 2;
  std::string results = argv[1], workDir = argv[2], raw = argv[3], pdf = argv[4];
  s_results.open(results + ".part");
  CIndWtsCtxApiTrovanel host;
  if (!OpenWithRetry(host)) {
    Report("open", false, host.GetLastErrorText().str());
  } else if (argc == 6) {
    Bench(host, argv[5], raw);
    host.ChannelClose();
  } else {
    CString version;
    Report("version", host.GetClientVersion(version), version.str());
    PrintBoth(host, raw);
    RoundTrip(host, workDir, raw, results);
    EnumAndPrintPdf(host, workDir, pdf);
    host.ChannelClose();
    ClientAdministration();
  }
  s_results << "DONE" << std::endl;
  s_results.close();
  std::rename((results + ".part").c_str(), results.c_str());
  return 0;
}
