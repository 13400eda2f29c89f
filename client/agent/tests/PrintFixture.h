// The engine fixture with the print side plugged in (the compatible build's V1 names), and a recorder
// program that writes its arguments, one a line, to a file: registered as the store's ".pdf" reader
// or put on PATH under another program's name, it shows what the agent started.
#pragma once

#include <sys/stat.h>

#include <fstream>

#include "client/agent/PdfPrinter.h"
#include "client/agent/PrintRequests.h"
#include "client/agent/tests/EngineFixture.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/tests/WaitUntil.h"

class PrintFixture : public EngineFixture {
 protected:
  PrintFixture() : m_path("PATH", (m_root / "bin").c_str()), m_printer(m_context), m_requests(m_context, m_printer,
                                                                                                   V1_FILE_PREFIX_COMPATIBLE) {
    std::filesystem::create_directories(m_root / "bin");
    m_engine->SetPrintRequestParser(&m_requests);
  }

  // A recorder under the name in bin/ (on PATH); its records go to <name>.args. Its exit status is given.
  std::string Recorder(const std::string& name, int status = 0) {
    std::string path = (m_root / "bin") + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" << path
                        << ".args.tmp'\n/bin/mv '" << path << ".args.tmp' '" << path << ".args'\nexit " << status << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  void RegisterReader(const std::string& program) {
    CRegistry pdf(HKEY_CLASSES_ROOT, ".pdf", nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(pdf.Open(TRUE));
    ASSERT_TRUE(pdf.SetValue("", "TestPdf"));
    CRegistry command(HKEY_CLASSES_ROOT, "TestPdf\\Shell\\Open\\Command", nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(command.Open(TRUE));
    ASSERT_TRUE(command.SetValue("", ("\"" + program + "\" \"%1\"").c_str()));
  }
  // The recorded arguments, waited for up to the time (by default the hang bound); empty when the program
  // did not run.
  std::vector<std::string> Recorded(const std::string& program, int waitMs = kHangMilliseconds) {
    std::vector<std::string> args;
    WaitUntil([&] { return std::filesystem::exists(program + ".args"); }, std::chrono::milliseconds(waitMs));
    std::ifstream in(program + ".args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    std::filesystem::remove(program + ".args");
    return args;
  }
  std::string WorkFile(const std::string& name, const std::string& bytes = "%PDF-1.4 test\n") {
    std::string path = m_workDir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  int Text(const std::string& text) { return Deliver(text); }

  ScopedEnv m_path;
  CPdfPrinter m_printer;
  CPrintRequests m_requests;
};
