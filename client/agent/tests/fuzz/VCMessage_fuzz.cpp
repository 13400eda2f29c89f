// Any message from the host through the engine's message entry. The engine lives in a temporary root
// and work folder; NetPrinterOpen frames are dropped so that no input can reach a host off this machine.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/agent/ClientEngine.h"

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

CClientEngine& Engine() {
  static CClientEngine* engine = [] {
    char pattern[] = "/tmp/trovanel-vcfuzz-XXXXXX";
    g_root = mkdtemp(pattern);
    std::atexit(RemoveRoot);
    setenv("TROVANEL_ROOT", g_root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", g_root.c_str(), 1);
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    CClientContext::Instance().PublishWorkDir();
    return new CClientEngine(CClientContext::Instance());
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  if (size >= 6 && data[0] == 3 && data[1] == 0 && data[4] == 0 && data[5] == 140) return 0;
  CClientEngine& engine = Engine();
  engine.ParseReceivedDatas(data, static_cast<WORD>(size));
  const BYTE* reply = nullptr;
  WORD length = 0;
  engine.GetDatasToSend(&reply, &length);
  return 0;
}
