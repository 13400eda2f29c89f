// The port, printer, printer-rights and driver requests of the JSON administration (frame command
// 501), over the product layer's CPortConfig and CPrinterConfig and the spooler. Each handler adds
// its members, then "result" and "msg" ("OK", or the failure text with the system's error text).
#pragma once

#include "commonlibcpp/base/JSon.h"

void ProcessGetPrinterSpecialRights(const CJSon& request, CJSon& reply);
void ProcessSetPrinterSpecialRights(const CJSon& request, CJSon& reply);
void ProcessAddPort(const CJSon& request, CJSon& reply);
void ProcessDeletePort(const CJSon& request, CJSon& reply);
// "exist" is true for a port of any monitor whose name is "portName", case included.
void ProcessIsPortExist(const CJSon& request, CJSon& reply);
void ProcessGetPortConfig(const CJSon& request, CJSon& reply);
void ProcessSetPortConfig(const CJSon& request, CJSon& reply);
void ProcessAddPrinter(const CJSon& request, CJSon& reply);
void ProcessDeletePrinter(const CJSon& request, CJSon& reply);
void ProcessGetPrinterConfig(const CJSon& request, CJSon& reply);
void ProcessSetPrinterConfig(const CJSon& request, CJSon& reply);
void ProcessEnumPrinterDrivers(const CJSon& request, CJSon& reply);
void ProcessEnumPorts(const CJSon& request, CJSon& reply);
