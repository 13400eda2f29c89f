// The V1 and V2 print texts through the print-request parser (the first byte chooses the form). The
// engine lives in a temporary root and work folder with an empty PATH, so no reader or lp can start,
// and the worker is not started, so queued requests stay queued until the queue's bound refuses them.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/agent/PrintRequests.h"

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

CPrintRequests& Requests() {
  static CPrintRequests* requests = [] {
    char pattern[] = "/tmp/trovanel-printfuzz-XXXXXX";
    g_root = mkdtemp(pattern);
    std::atexit(RemoveRoot);
    setenv("TROVANEL_ROOT", g_root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", g_root.c_str(), 1);
    setenv("HOME", g_root.c_str(), 1);
    setenv("PATH", (g_root + "/nothing").c_str(), 1);
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    CClientContext& context = CClientContext::Instance();
    context.PublishWorkDir();
    static CPdfPrinter printer(context);
    return new CPrintRequests(context, printer, V1_FILE_PREFIX_COMPATIBLE);
  }();
  return *requests;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFF) return 0;
  CPrintRequests& requests = Requests();
  const BYTE* text = data + 1;
  WORD length = static_cast<WORD>(size - 1);
  if (data[0] & 1) {
    requests.ParseDatasV10(text, length);
  } else {
    requests.ParseDatasV20(text, length);
  }
  return 0;
}
