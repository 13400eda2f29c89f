// A spooler of its own for one test: a temporary root, a driver, and helpers that add ports and
// printers the way the product does. libcups is pointed at a closed loopback port unless the test
// sets CUPS_SERVER first, so the machine's queues never show.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

class SpoolerFixture : public ::testing::Test {
 protected:
  SpoolerFixture() {
    // A server address already in the environment wins. The flag records that the constructor made
    // the change, so the destructor removes only what was set here.
    if (!std::getenv("CUPS_SERVER")) {
      setenv("CUPS_SERVER", "127.0.0.1:1", 1);
      m_setCupsServer = true;
    }
  }
  ~SpoolerFixture() override {
    if (m_setCupsServer) unsetenv("CUPS_SERVER");
  }

  void SetUp() override {
    // AddTestPrinter names this same driver, and AddPrinter refuses a driver it does not know, so
    // a derived SetUp has to run this one first.
    DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
  }

  // The status of one XcvData command on an Xcv object.
  static DWORD Xcv(const std::string& object, const char* command, const std::string& input,
                   std::string* output = nullptr) {
    HANDLE xcv = nullptr;
    PRINTER_DEFAULTS defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinter(("," + object).c_str(), &xcv, &defaults)) return GetLastError();
    DWORD needed = 0, status = 0;
    // Without an output string the command gets a null buffer of size 0. With one it gets 8192
    // bytes, which holds the largest record the tests read back, 4276 bytes.
    std::string out(output ? 8192 : 0, '\0');
    BOOL ok = XcvData(xcv, command, reinterpret_cast<LPBYTE>(const_cast<char*>(input.data())),
                      static_cast<DWORD>(input.size()), output ? reinterpret_cast<LPBYTE>(out.data()) : nullptr,
                      static_cast<DWORD>(out.size()), &needed, &status);
    ClosePrinter(xcv);
    if (output) *output = out.substr(0, needed);
    // Three outcomes share one number: the last error when the object cannot be opened, 0xFFFFFFFF
    // when XcvData itself fails, and otherwise the status of the command, 0 for success.
    return ok ? status : 0xFFFFFFFFu;
  }

  static std::string Wide(const std::string& text) { return TextToUtf16LE(text) + std::string(2, '\0'); }

  // A UTF-16LE name at the start of a zeroed record.
  static std::string Record(const std::string& name, size_t size) {
    std::string record(size, '\0');
    std::string wide = TextToUtf16LE(name);
    // The name has to be shorter than the record: the zeros after it end it, and a longer one
    // would make the string grow past size.
    record.replace(0, wide.size(), wide);
    return record;
  }

  static void Put32(std::string& record, size_t offset, DWORD value) {
    // Lowest byte first: 9101 is 0x238D and is stored as 8D 23 00 00. The record must already
    // reach offset + 3, since indexing does not extend it.
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>(value >> (8 * i));
  }

  static void AddLocalPort(const std::string& path) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on unless it wraps
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(Xcv("XcvMonitor Local Port", "AddPort", Wide(path)), 0u) << path;
  }

  static void AddTcpPort(const std::string& name, const std::string& host, DWORD port) {
    std::string data = Record(name, 964);
    Put32(data, 128, 1);
    Put32(data, 132, 1);
    // The record carries its own length here, so this value and the size passed to Record have to
    // change together.
    Put32(data, 136, 964);
    std::string wideHost = TextToUtf16LE(host);
    data.replace(144, wideHost.size(), wideHost);
    Put32(data, 952, port);
    ASSERT_EQ(Xcv("XcvMonitor Standard TCP/IP Port", "AddPort", data), 0u) << name;
  }

  static void AddTestPrinter(const std::string& name, const std::string& port) {
    PRINTER_INFO_2 info{};
    info.pPrinterName = const_cast<LPTSTR>(name.c_str());
    info.pPortName = const_cast<LPTSTR>(port.c_str());
    info.pDriverName = const_cast<LPTSTR>("Raw Driver");
    info.pComment = const_cast<LPTSTR>("a test printer");
    HANDLE printer = AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr) << name << " " << GetLastError();
    ClosePrinter(printer);
  }

  // One raw job of the bytes; empty on success, else the failing step.
  static std::string PrintRaw(const std::string& printer, const std::string& bytes) {
    HANDLE h = nullptr;
    if (!OpenPrinter(printer.c_str(), &h, nullptr)) return "OpenPrinter";
    DOC_INFO_1 doc{const_cast<LPTSTR>("test document"), nullptr, const_cast<LPTSTR>("RAW")};
    std::string failed;
    DWORD written = 0;
    // The chain stops at the first step that fails; a short write counts as a failure too.
    if (StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
      failed = "StartDocPrinter";
    } else if (!WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) ||
               written != bytes.size()) {
      failed = "WritePrinter";
    } else if (!EndDocPrinter(h)) {
      failed = "EndDocPrinter";
    }
    // Tests read GetLastError after PrintRaw returns, so they rely on this close leaving the error
    // of the failed step in place.
    ClosePrinter(h);
    return failed;
  }

  static std::string SomeBytes(size_t size) {
    std::string bytes(size, '\0');
    // The i / 7 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
    // 36, so blocks that are lost or swapped show up in a comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return bytes;
  }

  TempRoot m_root;
  bool m_setCupsServer = false;
};
