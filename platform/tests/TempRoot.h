// A temporary TROVANEL_ROOT (and HOME) for one test: created empty, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempRoot {
 public:
  TempRoot() {
    char pattern[] = "/tmp/trovanel-test-XXXXXX";
    m_path = mkdtemp(pattern);
    std::filesystem::create_directories(m_path + "/home");
    SaveAndSet("TROVANEL_ROOT", m_path, m_oldRoot, m_hadRoot);
    SaveAndSet("HOME", m_path + "/home", m_oldHome, m_hadHome);
  }
  ~TempRoot() {
    Restore("TROVANEL_ROOT", m_oldRoot, m_hadRoot);
    Restore("HOME", m_oldHome, m_hadHome);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

 private:
  static void SaveAndSet(const char* name, const std::string& value, std::string& old, bool& had) {
    const char* current = std::getenv(name);
    had = current != nullptr;
    if (had) old = current;
    setenv(name, value.c_str(), 1);
  }
  static void Restore(const char* name, const std::string& old, bool had) {
    if (had) {
      setenv(name, old.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::string m_path;
  std::string m_oldRoot, m_oldHome;
  bool m_hadRoot = false, m_hadHome = false;
};

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::string& path);
