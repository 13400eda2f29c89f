// The class library's exceptions, thrown by value and caught by reference (catch (CException&)).
#pragma once

#include <exception>

class CException : public std::exception {
 public:
  const char* what() const noexcept override { return "Class library exception"; }
};

// An argument outside the range an operation accepts (a negative or past-the-end index ...).
class CInvalidArgException : public CException {
 public:
  const char* what() const noexcept override { return "Invalid argument"; }
};

[[noreturn]] inline void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
