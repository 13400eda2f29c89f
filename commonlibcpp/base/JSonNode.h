// The JSON tree: nodes, the parser and the byte-exact printers. Text is UTF-8; member lookup folds
// only the letters A to Z. Every node and text is allocated through the allocation hooks; texts
// returned by the printers are released by the caller with free().
#pragma once

#include <cstddef>

#include "platform/Win32Types.h"

// Type codes (the low byte of JSonNode::type).
enum JSonType { JSonFalse = 0, JSonTrue = 1, JSonNull = 2, JSonNumber = 3, JSonString = 4, JSonArray = 5, JSonObject = 6 };
// Flag bits of JSonNode::type.
#define JSonIsReference 0x100    // children and text value belong to another tree
#define JSonStringIsConst 0x200  // the key is no allocation of its own (a caller's constant, or a parsed key in the node's)
#define JSonValueIsInline 0x400  // the text value lies in the node's own allocation (parsed nodes)

struct JSonNode {
  JSonNode* next;   // next sibling, null for the last child
  JSonNode* prev;   // previous sibling, null for the first child
  JSonNode* child;  // first item or member of an array or object
  int type;
  char* valueString;   // JSonString only
  int valueInt;        // the number truncated toward zero, INT_MIN outside the 32-bit range; 1 for true
  double valueDouble;  // JSonNumber only
  char* key;           // member name of a child of an object; empty for appended array items
};

// Parses the first value of text; null when it does not parse (JSonGetErrorPos then tells where).
// Text after the value is ignored, or with requireEnd anything but whitespace fails; end gets the
// position after the value when it is given.
JSonNode* JSonParse(const char* text);
JSonNode* JSonParseWithOptions(const char* text, const char** end, BOOL requireEnd);
// Where the last parse of this thread failed; null after a parse that succeeded.
const char* JSonGetErrorPos();

// Formatted (tabs and line feeds) and compact text of the tree; null on allocation failure.
char* JSonPrint(const JSonNode* node);
char* JSonPrintUnformatted(const JSonNode* node);
// The same text built in one buffer that starts at capacity characters and grows to powers of two.
char* JSonPrintBuffered(const JSonNode* node, int capacity, BOOL formatted);

// Frees the node, every sibling after it and all that they own: pass a root or a detached node.
void JSonDelete(JSonNode* node);
// A copy of the node (its children too with recurse); null on allocation failure.
JSonNode* JSonDuplicate(const JSonNode* node, BOOL recurse);

// The child at index (a negative index gives the first) / the first child whose key matches.
JSonNode* JSonGetArrayItem(const JSonNode* node, int index);
JSonNode* JSonGetObjectItem(const JSonNode* node, const char* key);
// The type name of a code: "JSonFalse" ... "JSonObject", "[JSonUnknown]" for any other value.
const char* GetJSonTypeName(int type);

JSonNode* JSonCreateNull();
JSonNode* JSonCreateTrue();
JSonNode* JSonCreateFalse();
JSonNode* JSonCreateBool(BOOL value);
JSonNode* JSonCreateNumber(double value);
JSonNode* JSonCreateString(const char* text);
JSonNode* JSonCreateArray();
JSonNode* JSonCreateObject();
JSonNode* JSonCreateIntArray(const int* values, int count);
JSonNode* JSonCreateFloatArray(const float* values, int count);
JSonNode* JSonCreateDoubleArray(const double* values, int count);
JSonNode* JSonCreateStringArray(const char* const* values, int count);

// Links item at the end of the children. The object forms key it with a copy of key (the const
// form with the pointer itself); FALSE, with item not linked, on allocation failure.
BOOL JSonAddItemToArray(JSonNode* node, JSonNode* item);
BOOL JSonAddItemToObject(JSonNode* node, const char* key, JSonNode* item);
BOOL JSonAddItemToObjectConstKey(JSonNode* node, const char* key, JSonNode* item);
// Adds a node that shares item's children and text value (item stays with its owner).
BOOL JSonAddItemReferenceToArray(JSonNode* node, const JSonNode* item);
BOOL JSonAddItemReferenceToObject(JSonNode* node, const char* key, const JSonNode* item);
// Inserts before the child at index, or at the end when there is none.
void JSonInsertItemInArray(JSonNode* node, int index, JSonNode* item);
// Puts item in the place of the child and deletes the child; FALSE, with item left to the caller,
// when there is no such child (or the key cannot be copied).
BOOL JSonReplaceItemInArray(JSonNode* node, int index, JSonNode* item);
BOOL JSonReplaceItemInObject(JSonNode* node, const char* key, JSonNode* item);
// Unlinks the child and returns it (null when there is none); the Delete forms also free it.
JSonNode* JSonDetachItemFromArray(JSonNode* node, int index);
JSonNode* JSonDetachItemFromObject(JSonNode* node, const char* key);
void JSonDeleteItemFromArray(JSonNode* node, int index);
void JSonDeleteItemFromObject(JSonNode* node, const char* key);

// Removes blanks, tabs, line ends and comments outside string literals, in place.
void JSonMinify(char* text);
// Sets the allocation hooks; a null function restores malloc or free. Set before any thread builds JSON.
void JSonInitHooks(void* (*allocate)(size_t), void (*release)(void*));
