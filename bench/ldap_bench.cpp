// A subtree search over 5,000 users through the directory library, against ldapsearch of the same
// filter and attributes on the same private slapd (both over StartTLS, anonymous), in one run.
#include <string>

#include "BenchRatio.h"
#include "commonlibcpp/ads/ActiveDirectoryServices.h"
#include "commonlibcpp/ads/tests/SlapdSupport.h"

namespace {

// Fills a private directory server once, then times the same subtree search through the library
// and through the command-line client. Both benchmarks reach the server through Server(), so
// whichever runs first pays for the start and the load before its timed loop begins. The user
// count is used three ways: to build the entries, to check the library's result and to turn
// iterations into entries per second.
const int kUsers = 5000;
const char kFilter[] = "(&(objectClass=user)(objectCategory=person))";

SlapdServer& Server() {
  static SlapdServer server;
  // The initializer of a function-local static runs once, so later calls skip the load and return
  // the filled server.
  static bool loaded = [] {
    SlapdServer* s = &server;
    std::string ldif =
        "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: E\ndc: example\n\n"
        "dn: ou=Bench,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Bench\n\n";
    for (int i = 0; i < kUsers; ++i) {
      std::string n = std::to_string(i);
      ldif += "dn: cn=User " + n + ",ou=Bench,dc=example,dc=com\nobjectClass: user\ncn: User " + n +
              "\nsAMAccountName: user" + n + "\nuserPrincipalName: user" + n +
              "@example.com\nobjectCategory: person\nsn: Number" + n + "\n\n";
    }
    if (!s->Running() || !s->Load(ldif)) std::fprintf(stderr, "slapd set-up failed\n");
    // Runs before the first search, so the library finds no bind name in the environment.
    unsetenv("TROVANEL_LDAP_BIND_DN");
    return s->Running();
  }();
  (void)loaded;
  return server;
}

void BM_DirectorySearch(benchmark::State& state) {
  SlapdServer& server = Server();
  CActiveDirectoryServices directory(server.Host().c_str(), "example.com");
  CADsAttributeList attributes;
  attributes.Add("sAMAccountName");
  attributes.Add("userPrincipalName");
  for (auto _ : state) {
    CADsSearchResults results;
    // A search that succeeds but returns a number of entries other than 5,000 counts as an error,
    // so a truncated result cannot pass as a fast one.
    if (!directory.SearchObjects("LDAP://OU=Bench,DC=example,DC=com", kFilter, attributes, results,
                                 ADS_SCOPE_SUBTREE) ||
        results.GetSize() != kUsers)
      state.SkipWithError("search");
  }
  state.SetItemsProcessed(state.iterations() * kUsers);
}

void BM_Ldapsearch(benchmark::State& state) {
  SlapdServer& server = Server();
  // The single quotes keep the shell from reading the & and the parentheses of the filter as its
  // own syntax. -ZZ makes the command fail unless StartTLS succeeds.
  std::string command = "ldapsearch -ZZ -x -LLL -H " + server.Uri() + " -b ou=Bench,dc=example,dc=com '" + kFilter +
                        "' sAMAccountName userPrincipalName > /dev/null";
  for (auto _ : state)
    if (SlapdServer::Run(command) != 0) state.SkipWithError("ldapsearch");
  state.SetItemsProcessed(state.iterations() * kUsers);
}

// Wall-clock time is needed because the server and ldapsearch work in other processes, whose CPU
// time is not charged to this one.
BENCHMARK(BM_DirectorySearch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Ldapsearch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void Ratios(const RatioReporter& reporter) {
  // The options set at registration become part of the names, so a change of MinTime or
  // UseRealTime must be repeated here.
  PrintRatio(reporter, "ldap_search_vs_ldapsearch", "BM_DirectorySearch/min_time:2.000/real_time",
             "BM_Ldapsearch/min_time:2.000/real_time");
}

}  // namespace

TROVANEL_BENCH_MAIN(Ratios)
