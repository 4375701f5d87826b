// Per-upload costs on the GUI thread: hashing the encoded image once for the payload hash, and
// signing the request (the signing key is derived again every time, by design).
#include "share/Signing.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

using namespace capturo;

namespace {

SigningRequest storageRequest(const QByteArray &body)
{
    SigningRequest request;
    request.method = "PUT";
    request.path = QStringLiteral("/capturo-shots/2025/03/abcdefghijk2.png");
    request.headers["host"] = "stowbox.ostrane.example";
    request.payloadHash = sha256Hex(body);
    return request;
}

void BM_PayloadHash(benchmark::State &state)
{
    // About the size of a 4K screenshot as PNG.
    const QByteArray body(int(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256Hex(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_PayloadHash)->Arg(2'750'000)->Unit(benchmark::kMillisecond);

void BM_SignRequest(benchmark::State &state)
{
    SigningRequest request = storageRequest("png");
    const QDateTime time = QDateTime::currentDateTimeUtc();
    stampHeaders(request, time);
    SigningCredentials credentials;
    credentials.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    credentials.secretAccessKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
    for (auto _ : state)
        benchmark::DoNotOptimize(authorizationHeader(request, time, credentials));
}
BENCHMARK(BM_SignRequest)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
