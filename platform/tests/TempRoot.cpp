/*
 * Helpers for tests that look at files and at other programs' results. RunCapturing builds on the
 * rest: it wraps the command in a shell that redirects both streams to files, runs it with
 * RunToEnd and reads the files back with ReadFileBytes.
 */
#include "platform/tests/TempRoot.h"

#include "platform/tests/WaitUntil.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ReadWhenThere(const std::string& path) {
  // The result is ignored: after a time-out the read below simply finds no file.
  WaitUntil([&] { return std::filesystem::exists(path); });
  return ReadFileBytes(path);
}

int RunToEnd(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // An empty argv leaves just the closing null, a size of 1, so args[0] is not a program.
  if (args.size() < 2 || posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

CapturedRun RunCapturing(const std::vector<std::string>& argv) {
  CapturedRun run;
  char folder[] = "/tmp/trovanel-run-XXXXXX";
  if (!mkdtemp(folder)) return run;
  std::string out = std::string(folder) + "/out", err = std::string(folder) + "/err";
  // The first word after the script becomes $0 and the rest "$@", so arguments arrive unsplit.
  // exec makes the exit status the program's own.
  std::vector<std::string> shell{"sh", "-c", "exec \"$0\" \"$@\" >\"$OUT_FILE\" 2>\"$ERR_FILE\""};
  shell.insert(shell.end(), argv.begin(), argv.end());
  ScopedEnv outFile("OUT_FILE", out.c_str()), errFile("ERR_FILE", err.c_str());
  run.status = RunToEnd(shell);
  run.out = ReadFileBytes(out);
  run.err = ReadFileBytes(err);
  std::filesystem::remove_all(folder);
  return run;
}

std::vector<std::string> PathsBelow(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    paths.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  // Directory iteration has no fixed order, so sorting makes results comparable.
  std::sort(paths.begin(), paths.end());
  return paths;
}
