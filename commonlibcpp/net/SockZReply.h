// A reply buffer of the largest frame data plus room for its NUL, for the requests with a data reply.
#pragma once

#include <vector>

#include "commonlibcpp/net/SockZ.h"
#include "platform/CodePage.h"

class CSockZReply {
 public:
  CSockZReply() : m_data(SOCKZ_MAX_DATA_SIZE + 1) {}
  char* Data() { return m_data.data(); }
  // The size to pass in; reset before every request.
  int* Size() {
    m_size = SOCKZ_MAX_DATA_SIZE;
    return &m_size;
  }
  int Count() const { return m_size; }
  // The reply as text, up to its first NUL.
  CString Text() {
    m_data[static_cast<size_t>(m_size)] = '\0';
    return AnsiToText(m_data.data());
  }

 private:
  std::vector<char> m_data;
  int m_size = 0;
};
