/*
 * Prepares the log capture and temporary root behind each setup test, and supplies the helpers
 * that observe what setup did. The constructor points three log categories at one shared capture
 * appender and then empties it, so a test reads just the lines logged since its own start.
 * Registry contents come back as a flat map, so snapshots taken before and after an action can be
 * compared as a whole. Child processes are run through pipes, with their error output folded into
 * the captured text.
 */
#include "console/setup/tests/SetupFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "commonlibcpp/log/LogFactory.h"
#include "platform/Registry.h"
#include "platform/WinError.h"

SetupFixture::SetupFixture() {
  for (const char* category : {"net.brevok.Trovanel.TrovanelAdm.Main", "net.brevok.Trovanel.MonitorManager",
                               "net.brevok.Trovanel.Common"}) {
    CLogger* log = CLogFactory::Instance().GetLogger(category);
    log->SetLevel(PRIORITY_DEBUG);
    log->SetAdditivity(FALSE);
    // Loggers outlive a single test, so a later fixture finds the appender already attached;
    // adding it again would record lines twice.
    if (log->GetAppenderCount() == 0) log->AddAppender(Capture());
  }
  Capture()->Clear();
  std::filesystem::create_directories(m_root / "etc");
  chmod(m_root.Path().c_str(), 0755);
}

CCaptureAppender* SetupFixture::Capture() {
  static CCaptureAppender* capture = new CCaptureAppender("SetupCapture", PRIORITY_ALL);
  return capture;
}

bool SetupFixture::Logged(const char* text) { return LogText().find(text) != std::string::npos; }

std::string SetupFixture::LogText() {
  std::string all;
  for (const CString& line : Capture()->Texts()) all += std::string(line.GetString()) + "\n";
  return all;
}

namespace {

// Descends by full path from the same parent handle, so map keys carry the whole path. Key A with
// a DWORD value V and a subkey B gives "A|V" as "4:" plus four raw bytes, and "A\B|" as "key". A
// key that cannot be opened adds nothing.
void Walk(HKEY parent, const std::string& path, std::map<std::string, std::string>& values) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    char name[512];
    BYTE data[16384];
    DWORD nameLength = sizeof(name), size = sizeof(data), type = 0;
    if (RegEnumValue(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    values[path + "|" + name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
  }
  // Child names are gathered first so the key can be closed before descending: one handle is open
  // at a time, however deep the tree.
  std::vector<std::string> children;
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD nameLength = sizeof(name);
    if (RegEnumKeyEx(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name);
  }
  RegCloseKey(key);
  for (const std::string& child : children) {
    // Marks the subkey even when it has no values. An unnamed value in it has the same map key and
    // replaces the marker.
    values[path + "\\" + child + "|"] = "key";
    Walk(parent, path + "\\" + child, values);
  }
}

}  // namespace

std::map<std::string, std::string> SetupFixture::RegistrySnapshot(const char* key) {
  std::map<std::string, std::string> values;
  Walk(HKEY_LOCAL_MACHINE, key, values);
  return values;
}

std::string SetupFixture::Folder(const std::string& relative) const {
  std::string path = m_root / relative;
  std::filesystem::create_directories(path);
  // Sets the mode explicitly because the umask may have narrowed it; parents created on the way
  // keep what the umask gave them.
  chmod(path.c_str(), 0755);
  return path;
}

void SetupFixture::WriteText(const std::string& path, const std::string& text, int mode) {
  // The temporary stream closes at the end of this statement, so the text is written before the
  // mode changes.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

int SetupFixture::Run(const std::vector<std::string>& argv, std::string* output, const std::string& input) {
  int toChild[2], fromChild[2];
  // Close-on-exec: only the standard streams reach the program, never the pipes' own ends (a service
  // it starts would hold the output open, and the read below would never end).
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so descriptors 0, 1 and 2 survive
    // execvp.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    dup2(fromChild[1], 2);
    close(toChild[1]);
    close(fromChild[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when execvp fails; 127 is the shell's status for a command not found, and _exit
    // skips the parent's exit handlers and buffered output.
    _exit(127);
  }
  close(toChild[0]);
  // While the parent held this write end, the read loop would never see end of file.
  close(fromChild[1]);
  if (!input.empty()) (void)!write(toChild[1], input.data(), input.size());
  // Gives a program that reads its input the end of file, even when there is none to send.
  close(toChild[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fromChild[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fromChild[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
