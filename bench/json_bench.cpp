// Parse and formatted print of one administration request object: ours against nlohmann-json.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "BenchRatio.h"
#include "commonlibcpp/base/JSon.h"

namespace {

const std::string kRequest = R"({
  "Command": "setPortConfig",
  "RequestId": 184467,
  "User": "ADMIN-PC\\operator",
  "Port": {
    "PortName": "TRV_0001:",
    "PortType": 3,
    "Description": "Floor 2 \u00e9quipe",
    "NetPrinting": true,
    "Archived": false,
    "Leased": false,
    "NoCompression": false,
    "RemoteHost": "printhost.example.local",
    "RemotePrinter": "LaserJet 4250",
    "MaxBandwidth": 2048,
    "DynamicHosting": false,
    "DynamicIdentifier": "",
    "CreateSpoolFile": true,
    "DynamicHostsList": ""
  },
  "Printers": ["Accounting", "Front desk"],
  "Timeout": 30.5,
  "Flags": [1, 2, 4, 8],
  "Session": null
})";

void BM_JsonOurs(benchmark::State& state) {
  for (auto _ : state) {
    CJSon json(kRequest.c_str());
    char* text = JSonPrint(json.GetNode());
    benchmark::DoNotOptimize(text);
    // The printed text is a C heap block that the caller must release with free, not delete.
    std::free(text);
  }
}
BENCHMARK(BM_JsonOurs);

void BM_JsonNlohmann(benchmark::State& state) {
  for (auto _ : state) {
    nlohmann::json json = nlohmann::json::parse(kRequest);
    // One tab per nesting level gives indented output; dump() without arguments would print
    // everything on one line and do less work.
    std::string text = json.dump(1, '\t');
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_JsonNlohmann);

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "json_vs_nlohmann", "BM_JsonOurs", "BM_JsonNlohmann");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
