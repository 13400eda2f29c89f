// An engine of its own for one test: a temporary root (spooler, registry, HOME), the user's runtime
// folder inside it so the work folder is the test's (TEMP and TMP, which the start sets, restored after), a context whose logger keeps every line, and helpers that send V3 frames
// through the engine's message entry as a front end does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/agent/ClientEngine.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"

class EngineFixture : public SpoolerFixture {
 protected:
  EngineFixture()
      : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()),
        m_temp("TEMP", nullptr),
        m_tmp("TMP", nullptr),
        m_logger("test.agent", PRIORITY_DEBUG, FALSE),
        m_capture("capture", 10000) {
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
    m_logger.AddAppender(&m_capture);
    m_context.SetLogger(&m_logger);
    m_context.PublishWorkDir();
    m_workDir = GetClientWorkDir().str();
    m_engine = std::make_unique<CClientEngine>(m_context);
  }

  static std::string Frame(WORD wantAck, WORD command, const std::string& payload, int announced = -1) {
    WORD size = static_cast<WORD>(announced < 0 ? payload.size() : static_cast<size_t>(announced));
    std::string frame = {3,
                         0,
                         static_cast<char>(wantAck >> 8),
                         static_cast<char>(wantAck),
                         static_cast<char>(command >> 8),
                         static_cast<char>(command),
                         static_cast<char>(size >> 8),
                         static_cast<char>(size)};
    return frame + payload;
  }
  static std::string Text(const std::string& text) { return text + std::string(1, '\0'); }

  int Deliver(const std::string& message) {
    return m_engine->ParseReceivedDatas(reinterpret_cast<const BYTE*>(message.data()),
                                        static_cast<WORD>(message.size()));
  }
  // The reply frame the front end takes after the message ("" when none is pending).
  std::string Exchange(const std::string& message) {
    Deliver(message);
    const BYTE* frame = nullptr;
    WORD length = 0;
    if (!m_engine->GetDatasToSend(&frame, &length)) return "";
    return std::string(reinterpret_cast<const char*>(frame), length);
  }
  std::string Send(WORD command, const std::string& payload) { return Exchange(Frame(1, command, payload)); }
  // The reply's payload, after checking that the request succeeded.
  std::string Ack(WORD command, const std::string& payload) {
    std::string reply = Send(command, payload);
    EXPECT_GE(reply.size(), 8u);
    EXPECT_EQ(reply.substr(0, 4), std::string("\x03\x00\x00\x01", 4)) << reply.substr(reply.size() > 8 ? 8 : 0);
    return reply.size() >= 8 ? reply.substr(8) : "";
  }
  // The NACK text without its NUL.
  std::string Nack(WORD command, const std::string& payload) {
    std::string reply = Send(command, payload);
    EXPECT_GE(reply.size(), 9u);
    EXPECT_EQ(reply.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(reply.back(), '\0');
    return reply.size() > 8 ? reply.substr(8, reply.size() - 9) : "";
  }
  bool Logged(const std::string& part) const { return m_capture.Contains(part); }

  ScopedEnv m_runtime, m_temp, m_tmp;
  CLogger m_logger;
  CCaptureAppender m_capture;
  CClientContext m_context;
  std::string m_workDir;
  std::unique_ptr<CClientEngine> m_engine;
};
