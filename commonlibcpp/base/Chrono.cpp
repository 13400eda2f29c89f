/*
 * Measures time spans in nanoseconds and formats them through token patterns. A CChrono stores a
 * start and a stop reading from PerformanceNanos; while it runs, each query takes a new reading,
 * and once stopped the span is fixed. The text methods pass the elapsed time to TimeSpanText,
 * which picks the unit if asked and fills in the tokens. Default names and the prefix come from
 * one shared CTimerNames object, so a prefix change shows in later texts of existing stopwatches
 * too.
 */
#include "commonlibcpp/base/Chrono.h"

#include "commonlibcpp/base/StdString.h"
#include "commonlibcpp/base/TimerNames.h"
#include "platform/SystemTime.h"

namespace {

// Made on first use, so that timers built while statics start find it ready.
CTimerNames& Names() {
  static CTimerNames names("chrono");
  return names;
}

const char* UnitName(TimeUnit unit) {
  switch (unit) {
    case TIME_UNIT_MICROS:
      return "micros";
    case TIME_UNIT_MILLIS:
      return "millis";
    case TIME_UNIT_SECS:
      return "secs";
    default:
      return "nanos";
  }
}

// Picks the first unit whose value is below the threshold, with seconds as the last resort. At
// threshold 1000, 999 ns stay nanos, 1000 ns become 1 micros, and 1500000 ns are 1500 micros, too
// many, so 1.5 millis. Doubles keep the fraction in the comparison.
TimeUnit AutomaticUnit(LONGLONG nanos, LONGLONG threshold) {
  auto limit = static_cast<double>(threshold);
  auto value = static_cast<double>(nanos);
  if (limit > value) return TIME_UNIT_NANOS;
  if (limit > value / static_cast<double>(TIME_UNIT_MICROS)) return TIME_UNIT_MICROS;
  if (limit > value / static_cast<double>(TIME_UNIT_MILLIS)) return TIME_UNIT_MILLIS;
  return TIME_UNIT_SECS;
}

}  // namespace

LONGLONG PerformanceNanos() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  const LONGLONG perSecond = 1000000000;
  LONGLONG ticks = counter.QuadPart, hertz = frequency.QuadPart;
  // Whole seconds and the remainder are scaled separately, because ticks times 1000000000 would
  // overflow 64 bits after about 9.2 billion ticks. At 10 MHz, 25000003 ticks give 2000000000 +
  // 500000300 ns.
  return (ticks / hertz) * perSecond + ((ticks % hertz) * perSecond) / hertz;
}

CString TimeSpanText(LONGLONG nanos, const char* pattern, TimeUnit unit, LONGLONG threshold, const CString& name,
                     const CString& prefix) {
  // Must come before the division below, since TIME_UNIT_AUTO has the value 0.
  if (unit == TIME_UNIT_AUTO) unit = AutomaticUnit(nanos, threshold);
  std::string value = StdFormat("%0.3lf", static_cast<double>(nanos) / static_cast<double>(unit));
  std::string text = pattern ? pattern : "{4}{3}:{1} {2}";
  text = StdReplaceAll(text, "{1}", value);
  text = StdReplaceAll(text, "{2}", UnitName(unit));
  text = StdReplaceAll(text, "{3}", name.str());
  return CString(StdReplaceAll(text, "{4}", prefix.str()));
}

void SetChronoPrefix(const char* prefix) { Names().SetPrefix(prefix); }

CString GetChronoPrefix() { return Names().GetPrefix(); }

CString ShortFunctionName(const char* name, const char* pattern) {
  std::string full = name ? name : "";
  // "A::B::Run" gives "Run"; a name without a colon is kept whole.
  size_t colon = full.rfind(':');
  std::string shortName = colon == std::string::npos ? full : full.substr(colon + 1);
  return CString(StdReplaceAll(pattern ? pattern : "{1}", "{1}", shortName));
}

CChrono::CChrono(const char* name, BOOL startNow) : m_name(Names().NameOrNext(name)) {
  // Without a start, m_start stays 0, which is what IsNotStarted tests.
  if (startNow) Start();
}

// A copy of a running stopwatch runs on from the same start time.
CChrono::CChrono(const CChrono& other, const char* name)
    : m_name(Names().NameOrNext(name)), m_stopped(other.m_stopped), m_start(other.m_start), m_stop(other.m_stop) {}

void CChrono::Start() { m_start = PerformanceNanos(); }

void CChrono::Stop() {
  // Later calls keep the first stop time, so asking for stopNow repeatedly does not lengthen the
  // span.
  if (m_stopped) return;
  m_stopped = TRUE;
  m_stop = PerformanceNanos();
}

LONGLONG CChrono::GetElapsed(BOOL stopNow) {
  if (stopNow) Stop();
  return GetElapsed();
}

LONGLONG CChrono::GetElapsed() const { return (m_stopped ? m_stop : PerformanceNanos()) - m_start; }

// Integer division cuts off the fraction: 1999 ns are 1 microsecond.
LONGLONG CChrono::GetElapsedMicros(BOOL stopNow) { return GetElapsed(stopNow) / TIME_UNIT_MICROS; }
LONGLONG CChrono::GetElapsedMillis(BOOL stopNow) { return GetElapsed(stopNow) / TIME_UNIT_MILLIS; }
LONGLONG CChrono::GetElapsedSeconds(BOOL stopNow) { return GetElapsed(stopNow) / TIME_UNIT_SECS; }

// Gives 0 while the stopwatch is still running.
LONGLONG CChrono::GetStopTime(BOOL stopNow) {
  if (stopNow) Stop();
  return m_stop;
}

CString CChrono::ToText(const char* pattern, LONGLONG threshold, BOOL stopNow) {
  return TimeSpanText(GetElapsed(stopNow), pattern, TIME_UNIT_AUTO, threshold, m_name, GetChronoPrefix());
}

CString CChrono::ToTextNanos(const char* pattern, BOOL stopNow) {
  // The unit is fixed here, so the threshold of 0 is never looked at; the same holds for the three
  // methods below.
  return TimeSpanText(GetElapsed(stopNow), pattern, TIME_UNIT_NANOS, 0, m_name, GetChronoPrefix());
}

CString CChrono::ToTextMicros(const char* pattern, BOOL stopNow) {
  return TimeSpanText(GetElapsed(stopNow), pattern, TIME_UNIT_MICROS, 0, m_name, GetChronoPrefix());
}

CString CChrono::ToTextMillis(const char* pattern, BOOL stopNow) {
  return TimeSpanText(GetElapsed(stopNow), pattern, TIME_UNIT_MILLIS, 0, m_name, GetChronoPrefix());
}

CString CChrono::ToTextSeconds(const char* pattern, BOOL stopNow) {
  return TimeSpanText(GetElapsed(stopNow), pattern, TIME_UNIT_SECS, 0, m_name, GetChronoPrefix());
}
