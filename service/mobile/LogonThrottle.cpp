/*
 * Decides whether a log-on try may go ahead, and how much it is slowed, from counters of earlier
 * tries by account, source and network. Begin works out the waits, refuses a held try without
 * counting it, and otherwise counts it as a failure before its outcome is known, so tries running
 * in parallel see each other. It hands back the keys it counted in a Try, from which Succeeded
 * undoes the count and remembers the sign-in. The helpers that touch the tables expect the lock to
 * be held.
 */
#include "service/mobile/LogonThrottle.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <utility>

#include "commonlibcpp/net/AddressNetwork.h"

CLogonThrottle& CLogonThrottle::Instance() {
  static CLogonThrottle throttle;
  return throttle;
}

// Gives 64 characters for a text of whatever length (the 32 bytes of SHA-256), which lets
// ShareKey, ApartKey and CountPastShare join keys without ambiguity.
CString CLogonThrottle::Key(const CString& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.GetString(), static_cast<size_t>(text.GetLength()), digest, &length, EVP_sha256(), nullptr);
  // Hexadecimal by hand: a format call per byte was most of a try's cost.
  static const char kDigits[] = "0123456789abcdef";
  std::string key(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    key[2 * i] = kDigits[digest[i] >> 4];
    key[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return CString(std::move(key));
}

CString CLogonThrottle::PairKey(const CString& account, const CString& source) {
  // The length first, so that no account name and source run into another pair's.
  return Key(FormatString("%d:%s%s", account.GetLength(), account.GetString(), source.GetString()));
}

std::vector<CLogonThrottle::Level> CLogonThrottle::SourceLevels(const CString& source) const {
  CString unit = AddressNetwork(source, 64);
  if (unit.IsEmpty()) return {{Key(source), m_limits.freeFailures}};
  // A network is free of the shares of that many of its next narrower networks, a share being what one
  // counts toward it before it is held: its free failures and the one that holds it.
  DWORD freeIn56 = m_limits.freeNetworksIn56 * (m_limits.freeFailures + 1);
  // Narrowest first. With 4 free failures and 8 free networks, say, a /56 has 8 * 5 = 40 free, and
  // a /48 has 41 for each of its freeNetworksIn48.
  return {{Key(unit), m_limits.freeFailures},
          {Key(AddressNetwork(source, 56)), freeIn56},
          {Key(AddressNetwork(source, 48)), m_limits.freeNetworksIn48 * (freeIn56 + 1)}};
}

ULONGLONG CLogonThrottle::DelayAfter(DWORD failures) const {
  if (failures <= m_limits.freeFailures) return 0;
  // With 5 free failures the 6th gives the first delay, the 7th twice that, the 8th four times;
  // the cap of 40 bounds the shift.
  DWORD doublings = std::min<DWORD>(failures - m_limits.freeFailures - 1, 40);
  return std::min(m_limits.firstDelayMs << doublings, m_limits.maxDelayMs);
}

// Puts a counter with another free count on DelayAfter's curve: 42 failures with 40 free, where
// freeFailures is 5, become DelayAfter(7), twice the first delay.
ULONGLONG CLogonThrottle::DelayBeyond(DWORD failures, DWORD freeFailures) const {
  return failures <= freeFailures ? 0 : DelayAfter(failures - freeFailures + m_limits.freeFailures);
}

ULONGLONG CLogonThrottle::Left(const CLogonCounters& table, const CString& key, DWORD freeFailures,
                               ULONGLONG nowMs) const {
  const CLogonCounters::Counter* counter = table.Find(key);
  if (!counter) return 0;
  ULONGLONG until = counter->last + DelayBeyond(counter->failures, freeFailures);
  return nowMs < until ? until - nowMs : 0;
}

BOOL CLogonThrottle::SignedInBefore(const CString& pairKey, ULONGLONG nowMs) const {
  const CLogonCounters::Counter* counter = m_signedIn.Find(pairKey);
  return counter && nowMs - counter->last < m_limits.signedInForgetMs;
}

DWORD CLogonThrottle::Count(CLogonCounters& table, const CString& key, ULONGLONG nowMs) {
  CLogonCounters::Counter counter = table.Get(key);
  if (counter.failures && nowMs - counter.last >= m_limits.forgetMs) counter.failures = 0;
  ++counter.failures;
  counter.last = nowMs;
  table.Put(key, counter);
  return counter.failures;
}

DWORD CLogonThrottle::CountNetwork(const CString& key, DWORD freeFailures, ULONGLONG leakMs, ULONGLONG nowMs,
                                   std::vector<CString>& counted) {
  CLogonCounters::Counter counter = m_networks.Get(key);
  // Starts the leak clock at the first failure; from 0, Leak would give back everything at once.
  if (!counter.failures) counter.leaked = nowMs;
  // At least 1, because Leak divides by it and the table takes 0 for a counter that does not leak.
  counter.leakMs = std::max<ULONGLONG>(leakMs, 1);
  counter.last = nowMs;
  // More would hold the network no longer while the tries go on, only longer once they end.
  if (DelayBeyond(counter.failures, freeFailures) < m_limits.maxDelayMs) {
    // Noted only when really added, so Succeeded takes back no more than this try put in.
    counted.push_back(key);
    ++counter.failures;
  }
  m_networks.Put(key, counter);
  return counter.failures;
}

void CLogonThrottle::Leak(const CString& key, ULONGLONG nowMs) {
  const CLogonCounters::Counter* found = m_networks.Find(key);
  if (!found) return;
  CLogonCounters::Counter counter = *found;
  ULONGLONG given = nowMs > counter.leaked ? (nowMs - counter.leaked) / counter.leakMs : 0;
  if (given >= counter.failures) {
    m_networks.Erase(key);
  } else if (given) {
    counter.failures -= static_cast<DWORD>(given);
    // Moves on by whole steps and keeps the rest: at 1000 ms a step, going from 5000 to 7600 gives
    // back 2 and leaves the clock at 7000.
    counter.leaked += given * counter.leakMs;
    m_networks.Put(key, counter);
  }
}

BOOL CLogonThrottle::Begin(const CString& account, const CString& source, ULONGLONG nowMs, ULONGLONG& waitMs,
                          BOOL stranger, Try* tried) {
  waitMs = 0;
  if (account.GetLength() > kMaxAccountName) return FALSE;
  std::vector<Level> levels = SourceLevels(source);
  // Failures are kept per /64 where the source has one, a sign-in per exact source, so a neighbour
  // in the /64 does not inherit it.
  CString pair = PairKey(account, levels.front().key), signedInPair = PairKey(account, Key(source));
  CString accountKey = Key(account);
  std::lock_guard<std::mutex> held(m_lock);
  ULONGLONG own = std::max(Left(m_pairs, pair, m_limits.freeFailures, nowMs), LevelsLeft(levels, nowMs));
  BOOL signedIn = SignedInBefore(signedInPair, nowMs);
  if (own && !signedIn) {
    waitMs = own;
    return FALSE;
  }
  if (signedIn) {
    waitMs = std::min(own, m_limits.maxSlowMs);
  } else if (stranger) {
    waitMs = std::min(Left(m_accounts, accountKey, m_limits.freeHeldSources, nowMs), m_limits.maxSlowMs);
  }
  // A stranger's source counts toward the brake at its first failure for the account, another once held.
  DWORD brakeAt = signedIn ? 0 : stranger ? 1 : m_limits.freeFailures + 1;
  std::vector<CString> counted = CountTry(pair, accountKey, levels, brakeAt, nowMs);
  if (tried) *tried = {account, source, std::move(counted)};
  return TRUE;
}

ULONGLONG CLogonThrottle::LevelsLeft(const std::vector<Level>& levels, ULONGLONG nowMs) {
  ULONGLONG left = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (i) Leak(levels[i].key, nowMs);
    left = std::max(left, Left(i ? m_networks : m_sources, levels[i].key, levels[i].freeFailures, nowMs));
  }
  if (levels.size() == 1) return left;
  CString apart = ApartKey(levels);
  Leak(ShareKey(levels), nowMs);
  Leak(apart, nowMs);
  // A /64 within its share is not held by what its neighbours did beyond theirs.
  return IsWithinShare(levels) ? left : std::max(left, Left(m_networks, apart, 0, nowMs));
}

CString CLogonThrottle::ShareKey(const std::vector<Level>& levels) {
  return levels[1].key + levels.front().key;
}

CString CLogonThrottle::ApartKey(const std::vector<Level>& levels) {
  // A level's key has 64 characters, a share's 128 and this one 69, so the three never meet in
  // m_networks.
  return levels[1].key + "apart";
}

BOOL CLogonThrottle::IsWithinShare(const std::vector<Level>& levels) const {
  return m_networks.Failures(ShareKey(levels)) <= levels.front().freeFailures;
}

std::vector<CString> CLogonThrottle::CountTry(const CString& pair, const CString& accountKey,
                                              const std::vector<Level>& levels, DWORD brakeAt, ULONGLONG nowMs) {
  // Equality counts a pair once per run, as it reaches brakeAt; 0 never matches, as Count returns
  // at least 1.
  if (Count(m_pairs, pair, nowMs) == brakeAt) Count(m_accounts, accountKey, nowMs);
  // The source counts every try.
  Count(m_sources, levels.front().key, nowMs);
  // The source's key stays first: Succeeded looks up index 0 in m_sources and the rest in
  // m_networks.
  std::vector<CString> counted = {levels.front().key};
  if (levels.size() == 1) return counted;
  BOOL withinShare = CountInSlash56(levels, nowMs, counted);
  const Level& slash48 = levels[2];
  // This /56 has just been counted itself, so more than 1 means that another /56 of the /48 had
  // such tries too within forgetMs.
  BOOL pastSeveralShares = !withinShare && CountPastShare(slash48.key, levels[1].key, nowMs) > 1;
  if (withinShare || pastSeveralShares || IsBeyond(slash48)) {
    CountNetwork(slash48.key, slash48.freeFailures, m_limits.networkLeakMs, nowMs, counted);
  }
  return counted;
}

BOOL CLogonThrottle::CountInSlash56(const std::vector<Level>& levels, ULONGLONG nowMs, std::vector<CString>& counted) {
  const Level& slash56 = levels[1];
  // Read before this try is counted: with 5 free failures, a share holding 5 still takes this try,
  // one holding 6 does not.
  BOOL withinShare = IsWithinShare(levels);
  // A /64's share comes back at an eighth of its /56's pace: 8 shares together as fast as the /56 leaks.
  CountNetwork(ShareKey(levels), levels.front().freeFailures, m_limits.networkLeakMs * m_limits.freeNetworksIn56,
               nowMs, counted);
  // Tries past the share go to a separate counter while the /56 is not beyond its own limit, so
  // they do not use up the free failures of the other /64s. With a free count of 0, that counter
  // holds from its first try.
  if (!withinShare && !IsBeyond(slash56)) {
    CountNetwork(ApartKey(levels), 0, m_limits.networkLeakMs, nowMs, counted);
    return FALSE;
  }
  // A /56 with 40 free returns TRUE up to its 41st failure, the share it may count toward the /48.
  return CountNetwork(slash56.key, slash56.freeFailures, m_limits.networkLeakMs, nowMs, counted) <=
         slash56.freeFailures + 1;
}

DWORD CLogonThrottle::CountPastShare(const CString& network, const CString& narrower, ULONGLONG nowMs) {
  Count(m_pastShare, network + narrower, nowMs);
  // Keys of one length: the network's entries are the ones its key begins.
  std::vector<CLogonCounters::Counter> counters = m_pastShare.WithPrefix(network);
  return static_cast<DWORD>(std::count_if(counters.begin(), counters.end(), [&](const auto& counter) {
    return nowMs - counter.last < m_limits.forgetMs;
  }));
}

BOOL CLogonThrottle::IsBeyond(const Level& level) const {
  return m_networks.Failures(level.key) > level.freeFailures;
}

void CLogonThrottle::Succeeded(const Try& tried, ULONGLONG nowMs) {
  CString pair = PairKey(tried.account, SourceLevels(tried.source).front().key), sourceKey = Key(tried.source);
  std::lock_guard<std::mutex> held(m_lock);
  // The pair is cleared whole, but the source and its networks get back only this one try, so one
  // good account does not wipe out the failures on others.
  m_pairs.Erase(pair);
  // Only where the try was counted when it began: tries in parallel may have moved the counters since.
  for (size_t i = 0; i < tried.counted.size(); ++i) TakeBack(i ? m_networks : m_sources, tried.counted[i]);
  Remember(m_signedIn, PairKey(tried.account, sourceKey), nowMs);
  Remember(m_signedInSources, sourceKey, nowMs);
}

void CLogonThrottle::Remember(CLogonCounters& table, const CString& key, ULONGLONG nowMs) {
  CLogonCounters::Counter counter = table.Get(key);
  counter.last = nowMs;
  table.Put(key, counter);
}

BOOL CLogonThrottle::HasSignedIn(const CString& source, ULONGLONG nowMs) const {
  CString key = Key(source);
  std::lock_guard<std::mutex> held(m_lock);
  const CLogonCounters::Counter* counter = m_signedInSources.Find(key);
  return counter && nowMs - counter->last < m_limits.signedInForgetMs;
}

void CLogonThrottle::TakeBack(CLogonCounters& table, const CString& key) {
  const CLogonCounters::Counter* found = table.Find(key);
  if (!found) return;
  CLogonCounters::Counter counter = *found;
  if (--counter.failures == 0) {
    table.Erase(key);
  } else {
    table.Put(key, counter);
  }
}

// Reads the stored count as it stands: forgetting happens in Count, so an old run can still show
// until the pair's next try.
DWORD CLogonThrottle::GetFailures(const CString& account, const CString& source) const {
  CString pair = PairKey(account, SourceLevels(source).front().key);
  std::lock_guard<std::mutex> held(m_lock);
  return m_pairs.Failures(pair);
}

DWORD CLogonThrottle::GetSourceFailures(const CString& source) const {
  CString key = SourceLevels(source).front().key;
  std::lock_guard<std::mutex> held(m_lock);
  return m_sources.Failures(key);
}

DWORD CLogonThrottle::GetHeldSources(const CString& account) const {
  CString key = Key(account);
  std::lock_guard<std::mutex> held(m_lock);
  return m_accounts.Failures(key);
}
