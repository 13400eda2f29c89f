// The byte forms of the numbers and times inside V3 payloads, shared by the agent's command handlers
// and the host's channel client: little-endian unless a command says otherwise (FileGetSize big-endian),
// a SYSTEMTIME as its eight little-endian 16-bit words. Written and read byte by byte.
#pragma once

#include "platform/Win32Types.h"

#define VC_SYSTEMTIME_SIZE 16

inline void PutLE32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

inline void PutBE32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (24 - 8 * i));
}

inline DWORD GetLE32(const BYTE* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<DWORD>(at[3]) << 24);
}

inline DWORD GetBE32(const BYTE* at) {
  return (static_cast<DWORD>(at[0]) << 24) | (at[1] << 16) | (at[2] << 8) | at[3];
}

inline WORD GetLE16(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

inline void PutSystemTime(BYTE* at, const SYSTEMTIME& time) {
  const WORD words[8] = {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                         time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
  for (int i = 0; i < 8; ++i) {
    at[2 * i] = static_cast<BYTE>(words[i]);
    at[2 * i + 1] = static_cast<BYTE>(words[i] >> 8);
  }
}

inline SYSTEMTIME GetSystemTime(const BYTE* at) {
  SYSTEMTIME time{};
  WORD* words[8] = {&time.wYear, &time.wMonth,  &time.wDayOfWeek, &time.wDay,
                    &time.wHour, &time.wMinute, &time.wSecond,    &time.wMilliseconds};
  for (int i = 0; i < 8; ++i) *words[i] = GetLE16(at + 2 * i);
  return time;
}
