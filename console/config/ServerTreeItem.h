// The record of one item of the console's servers tree (a site, a group or a print server), and the
// document form the tree is kept in: each item with its children in tree order.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define SERVER_TREE_SITE 1
#define SERVER_TREE_GROUP 2
#define SERVER_TREE_SERVER 3

struct TServerTreeItem {
  int kind = 0;
  CString label;
  // Servers only: "host[:port]" of the print service (4558 when no port).
  CString host;
  // 1 when a discovery run of this window's life added the server.
  int discovered = 0;
};

struct TServerTreeNode {
  TServerTreeItem item;
  std::vector<TServerTreeNode> children;
};
