// A temporary TROVANEL_ROOT (and HOME) for one test: created empty, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/ScopedEnv.h"

class TempRoot {
 public:
  TempRoot()
      : m_path(MakeFolder()), m_root("TROVANEL_ROOT", m_path.c_str()), m_home("HOME", (m_path + "/home").c_str()) {}
  ~TempRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

 private:
  static std::string MakeFolder() {
    char pattern[] = "/tmp/trovanel-test-XXXXXX";
    std::string path = mkdtemp(pattern);
    std::filesystem::create_directories(path + "/home");
    return path;
  }

  std::string m_path;  // first: the variables below point into it
  ScopedEnv m_root, m_home;
};

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::string& path);
// The same once the file exists, waiting (up to the hang bound) for another process to make it.
std::string ReadWhenThere(const std::string& path);
// Runs a program from its argument vector (found on PATH, no shell) to its end: its exit status, -1 when
// it could not start or did not exit.
int RunToEnd(const std::vector<std::string>& argv);

// A program's run with its standard output and standard error kept apart.
struct CapturedRun {
  int status = -1;
  std::string out, err;
};
CapturedRun RunCapturing(const std::vector<std::string>& argv);
// Every path below the folder (folders too), relative to it, in order.
std::vector<std::string> PathsBelow(const std::string& folder);
