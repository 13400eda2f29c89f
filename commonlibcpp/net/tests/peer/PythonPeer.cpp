/*
 * Runs the Python peer as a child process and reads back what it logged. Start spawns the script
 * with the work folder as its argument and blocks until the child prints its port through a pipe.
 * Frames parses the log in that folder afresh on each call, and the destructor ends the child.
 */
#include "commonlibcpp/net/tests/peer/PythonPeer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

extern char** environ;

std::string RandomishBytes(size_t size) {
  std::string bytes(size, '\0');
  // The fixed seed gives the same bytes for the same size in each run.
  std::mt19937 random(7);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>("abcdefgh "[random() % 9] ^ (i % 251 == 0 ? 1 : 0));
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void PythonPeer::Start(const std::string& workFolder) {
  m_work = workFolder;
  std::string script = std::string(TROVANEL_SOURCE_DIR) + "/commonlibcpp/net/tests/peer/sockz_peer.py";
  int out[2];
  ASSERT_EQ(0, pipe(out));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), m_work.data(), nullptr};
  ASSERT_EQ(0, posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ));
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, fgets sees end of file if the child dies before printing.
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[32] = {};
  ASSERT_TRUE(fgets(line, sizeof(line), lines));
  fclose(lines);
  m_port = line;
  m_port.Trim();
}

PythonPeer::~PythonPeer() {
  // Without a child m_pid is -1, and kill would then signal every process it may reach.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

std::vector<std::vector<unsigned>> PythonPeer::Frames(int command) const {
  std::ifstream log(m_work + "/frames.log");
  std::vector<std::vector<unsigned>> frames;
  for (unsigned c, flag, inflated, payload; log >> c >> flag >> inflated >> payload;) {
    if (static_cast<int>(c) == command) frames.push_back({flag, inflated, payload});
  }
  return frames;
}
