/*
 * Checks session ids, their masking, and the life of records in the session list. The list is one
 * process-wide instance, so each test that uses it empties it first and then adds its own
 * sessions. Expiry is tested against a fixed time passed in, which makes the exact boundary
 * testable without waiting.
 */
#include "service/mobile/HTTPSession.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/tests/TempRoot.h"

namespace {

// The user and SID are the same in each call, so the 1000 distinct ids can't owe their difference
// to the arguments.
TEST(HTTPSessionTest, IdsAreRandomLowerCaseHexOf96Characters) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    CString id = CreateSessionId("alice", "S-1-22-1-1000");
    ASSERT_TRUE(std::regex_match(id.str(), std::regex("[0-9a-f]{96}"))) << id.str();
    seen.insert(id.str());
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// Nine characters come back unchanged, while ten become 4 + 2 masked + 4. The masked middle is
// capped at 96, so a 200-character id shrinks to 104.
TEST(HTTPSessionTest, MaskKeepsFourCharactersEachSide) {
  const struct {
    std::string id, masked;
  } kCases[] = {
      {"123456789", "123456789"},
      {"0123456789", "0123xx6789"},
      {std::string(96, 'a').replace(0, 4, "abcd").replace(92, 4, "wxyz"), "abcd" + std::string(88, 'x') + "wxyz"},
      {std::string(200, 'f'), "ffff" + std::string(96, 'x') + "ffff"},
  };
  for (const auto& c : kCases) EXPECT_EQ(MaskSessionId(c.id.c_str()).str(), c.masked) << c.id;
}

// With a limit of 30 minutes, 1800 idle seconds are removed and 1799 are kept. A limit of 0 then
// removes that last session too.
TEST(HTTPSessionTest, PurgeRemovesSessionsIdleForTheTimeOutOrMore) {
  TempRoot root;
  CHTTPSessions& sessions = CHTTPSessions::Instance();
  sessions.RemoveAll();
  CDateTime now(2024, 5, 1, 12, 0, 0, 0);
  const struct {
    const char* user;
    LONG idleSeconds;
    bool kept;
  } kCases[] = {{"exactly", 30 * 60, false}, {"older", 31 * 60, false}, {"younger", 30 * 60 - 1, true}};
  for (const auto& c : kCases) {
    CHTTPSession session(c.user, c.user, "ios", "device", 9);
    session.m_lastActivity = now;
    session.m_lastActivity.SubtractSeconds(c.idleSeconds);
    sessions.Add(session);
  }
  PurgeInactiveHTTPSessionsAt(30, now);
  ASSERT_EQ(sessions.GetSize(), 1);
  EXPECT_EQ(sessions[0].m_userName, CString("younger"));
  PurgeInactiveHTTPSessionsAt(0, now);
  EXPECT_EQ(sessions.GetSize(), 0);
}

TEST(HTTPSessionTest, ActivitiesAndCopiesFollowTheRecordById) {
  CHTTPSessions& sessions = CHTTPSessions::Instance();
  sessions.RemoveAll();
  CHTTPSession session("S-1-22-1-5", "bob", "android", "d", 12);
  sessions.Add(session);
  // The text holds the field separator itself; it is the last field, so it is stored as it is.
  sessions.AddActivity(session.m_sessionId, "listfiles", 1, "a~b");
  sessions.AddActivity("no such id", "listfiles", 1, "dropped");
  CHTTPSession copy;
  ASSERT_TRUE(sessions.CopyById(session.m_sessionId, FALSE, "", copy));
  ASSERT_EQ(copy.m_activities.GetSize(), 1);
  EXPECT_TRUE(std::regex_match(copy.m_activities[0].str(),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d~listfiles~1~a~b)")))
      << copy.m_activities[0].str();
  sessions.RemoveById(session.m_sessionId);
  EXPECT_FALSE(sessions.CopyById(session.m_sessionId, FALSE, "", copy));
}

}  // namespace
