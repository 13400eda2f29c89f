// The page tree of the server property sheet, built from the page captions: "::" separates the levels,
// an inner level is made by the first caption that names it and collects every later page of that
// name, and pages keep their order within a level.
#pragma once

#include <vector>

#include "platform/String.h"

struct PageTreeNode {
  CString text;
  // The caption's index; -1 for an inner level.
  int page = -1;
  std::vector<PageTreeNode> children;
};

// The top level of the tree of these captions.
std::vector<PageTreeNode> BuildPageTree(const std::vector<CString>& captions);
