// A machine of its own for one setup test: a temporary TROVANEL_ROOT (and HOME), the XDG folders and
// the ODBC ini folder inside it, no CUPS server, and the setup and monitor-manager log lines captured.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/String.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

class SetupFixture : public ::testing::Test {
 protected:
  SetupFixture();

  // One appender for the whole program: the loggers keep it.
  static CCaptureAppender* Capture();
  static bool Logged(const char* text);
  static std::string LogText();

  // Every value under the HKLM key, recursively: "<key path>|<value name>" to "<type>:<bytes>".
  static std::map<std::string, std::string> RegistrySnapshot(const char* key);
  // A folder of the root with mode 0755, made with its parents.
  std::string Folder(const std::string& relative) const;
  static void WriteText(const std::string& path, const std::string& text, int mode = 0644);
  // Runs the argument vector; its exit status and standard output.
  static int Run(const std::vector<std::string>& argv, std::string* output = nullptr, const std::string& input = "");

  TempRoot m_root;
  ScopedEnv m_cups{"CUPS_SERVER", "127.0.0.1:1"};
  ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_root / "home/.local/share").c_str()};
  ScopedEnv m_configHome{"XDG_CONFIG_HOME", (m_root / "home/.config").c_str()};
  // The all-users folders take their defaults, below the root.
  ScopedEnv m_dataDirs{"XDG_DATA_DIRS", nullptr};
  ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", nullptr};
  ScopedEnv m_odbcSys{"ODBCSYSINI", (m_root / "etc").c_str()};
  ScopedEnv m_odbcUser{"ODBCINI", (m_root / "home/.odbc.ini").c_str()};
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", nullptr};
};
