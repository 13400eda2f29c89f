// A temporary TROVANEL_ROOT in which the session tests install the stand-in libraries under the
// names the wrappers load, and a capture of the wrappers' log lines.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/TempRoot.h"

class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() {
    for (const char* category : {"net.brevok.common.WtsApi", "net.brevok.common.CtxApi", "net.brevok.common.VdpApi",
                                 "net.brevok.common.IndWtsCtxApi"}) {
      CLogger* log = CLogFactory::Instance().GetLogger(category);
      log->SetLevel(PRIORITY_DEBUG);
      log->SetAdditivity(FALSE);
      if (log->GetAppenderCount() == 0) log->AddAppender(Capture());
    }
    Capture()->Clear();
  }

  // One appender for the whole program: the loggers keep it.
  static CCaptureAppender* Capture() {
    static CCaptureAppender* capture = new CCaptureAppender("SessionCapture", PRIORITY_ALL);
    return capture;
  }

  // Installs the stand-in at the wrapper's configured path under the root; returns that file.
  std::string Install(const char* standIn, const char* configuredPath) {
    std::string target = m_root / std::string(configuredPath).substr(1);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::create_symlink(standIn, target);
    return target;
  }

  static bool IsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }

  // A test hook of a loaded stand-in.
  template <typename T>
  static T Hook(const std::string& path, const char* name) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << path;
    T hook = handle ? reinterpret_cast<T>(dlsym(handle, name)) : nullptr;
    if (handle) dlclose(handle);
    return hook;
  }

  static bool Logged(const char* text) { return Capture()->Contains(text); }

  // The captured lines that hold the text, in order.
  static std::vector<CString> LinesWith(const char* text) {
    std::vector<CString> lines;
    for (const CString& line : Capture()->Texts()) {
      if (line.Find(text) >= 0) lines.push_back(line);
    }
    return lines;
  }

  TempRoot m_root;
};
