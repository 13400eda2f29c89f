// The settings the pages' tests give the print service: its listen ports, the mobile server on a free
// loopback port, and the values the pages must keep though their boxes do not offer them (an address
// the address box lacks, a forwarding printer the server lacks, a bandwidth and a reader the boxes do
// not list, the upload limit). Runs in the service's root (TROVANEL_ROOT).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/tests/CupsServer.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

inline void StoreSettingsThePagesKeep(ServicePorts& ports) {
  ports = ConfigureServicePorts();
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "127.0.0.1:" + std::to_string(FreePort()));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDListenAddr("192.0.2.7:9101"));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("Gone Printer"));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRBandWidth(100));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRReader(50));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcMobileServerUploadMaxFileSizeMB(250));
}
