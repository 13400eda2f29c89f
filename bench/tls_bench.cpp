// 64 MiB over loopback TLS (32 MiB each way): through CSock in TLS mode against bare
// SSL_write/SSL_read on the client side, with the same bare OpenSSL server in both runs.
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "commonlibcpp/net/Sock.h"

namespace {

const int kHalf = 32 << 20;
const int kChunk = 64 << 10;

// A server context with a throw-away self-signed certificate.
SSL_CTX* ServerContext() {
  static SSL_CTX* context = [] {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX* made = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(made, certificate);
    SSL_CTX_use_PrivateKey(made, key);
    return made;
  }();
  return context;
}

bool ReadFully(SSL* ssl, std::vector<char>& buffer, int total) {
  for (int done = 0; done < total;) {
    int n = SSL_read(ssl, buffer.data(), std::min(kChunk, total - done));
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool WriteFully(SSL* ssl, const std::vector<char>& buffer, int total) {
  for (int done = 0; done < total; done += kChunk) {
    if (SSL_write(ssl, buffer.data(), kChunk) <= 0) return false;
  }
  return true;
}

// Accepts one connection; then takes 32 MiB and answers 32 MiB until the client goes.
struct Server {
  CSock listener{"bench-server"};
  CSockPort port;
  std::thread thread;
  Server() {
    listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0)));
    CSockAddress local;
    listener.GetSockName(local, port);
    thread = std::thread([this] {
      SOCKET handle = INVALID_SOCKET;
      listener.Accept(&handle);
      SSL* ssl = SSL_new(ServerContext());
      SSL_set_fd(ssl, handle);
      std::vector<char> buffer(kChunk, 'x');
      if (SSL_accept(ssl) == 1) {
        while (ReadFully(ssl, buffer, kHalf) && WriteFully(ssl, buffer, kHalf)) {
        }
      }
      SSL_free(ssl);
      closesocket(handle);
    });
  }
  ~Server() { thread.join(); }
};

void BM_CSockTls(benchmark::State& state) {
  Server server;
  CSock client("bench-client");
  CString error;
  client.InitSSLContext("", "", "", error, TRUE);
  if (!client.CreateClient(CSockAddress("127.0.0.1", nullptr), server.port)) {
    state.SkipWithError("no TLS connection");
    return;
  }
  std::vector<char> buffer(kChunk, 'y');
  for (auto _ : state) {
    for (int done = 0; done < kHalf; done += kChunk) client.Send(buffer.data(), kChunk);
    for (int done = 0, n = 0; done < kHalf && client.Recv(buffer.data(), kChunk, &n) && n > 0; done += n) {
    }
  }
  client.Close();
}

void BM_BareOpenSSL(benchmark::State& state) {
  Server server;
  CSock tcp("bench-client");
  tcp.CreateClient(CSockAddress("127.0.0.1", nullptr), server.port);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, tcp.GetSocket());
  if (SSL_connect(ssl) != 1) {
    state.SkipWithError("no TLS connection");
    return;
  }
  std::vector<char> buffer(kChunk, 'y');
  for (auto _ : state) {
    WriteFully(ssl, buffer, kHalf);
    ReadFully(ssl, buffer, kHalf);
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  tcp.Close();
}

}  // namespace

BENCHMARK(BM_CSockTls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareOpenSSL)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "tls_sock_vs_openssl", "BM_CSockTls/real_time", "BM_BareOpenSSL/real_time");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
