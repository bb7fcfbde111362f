// The vault's key derivation at the iteration count of a new account.
//
// 1. CryptoService::deriveKeys next to one raw PKCS5_PBKDF2_HMAC of the same
//    password, salt and output length, timed in the same iterations
//    ("derive_to_raw", expected at most 1.05: the split into three keys and
//    the zeroed buffers cost next to nothing).
// 2. deriveKeysAsync while a 10 ms timer runs on the event loop: the largest
//    gap between two timer ticks ("largest_gap_ms", expected under 50), so
//    the derivation never holds up the UI loop.
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <vector>

using halvo_pwd_manager::CryptoService;

namespace {

constexpr int kIterations = CryptoService::kNewAccountIterations;
const QString kBenchPassword = u"correct horse battery staple"_qs;
const QByteArray kBenchSalt(32, '\x5a');

void BM_DeriveToRawRatio(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    std::chrono::nanoseconds derive{0};
    std::chrono::nanoseconds raw{0};
    std::vector<double> ratios;
    const QByteArray password = kBenchPassword.toUtf8();
    unsigned char out[96];
    const auto timeRaw = [&] {
        const auto t0 = Clock::now();
        PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(kBenchSalt.constData()), int(kBenchSalt.size()),
                          kIterations, EVP_sha256(), 96, out);
        benchmark::DoNotOptimize(out);
        return std::chrono::nanoseconds(Clock::now() - t0);
    };
    const auto timeDerive = [&] {
        const auto t0 = Clock::now();
        auto keys = CryptoService::deriveKeys(kBenchPassword, kBenchSalt, kIterations);
        benchmark::DoNotOptimize(keys);
        return std::chrono::nanoseconds(Clock::now() - t0);
    };
    bool deriveFirst = true;
    for (auto _ : state) {
        // Alternating the order, so neither side always runs on a warmer core.
        std::chrono::nanoseconds d{0};
        std::chrono::nanoseconds r{0};
        if (deriveFirst) {
            d = timeDerive();
            r = timeRaw();
        } else {
            r = timeRaw();
            d = timeDerive();
        }
        deriveFirst = !deriveFirst;
        derive += d;
        raw += r;
        ratios.push_back(double(d.count()) / double(r.count()));
    }
    std::sort(ratios.begin(), ratios.end());
    // The median of the per-pair ratios: a burst of load elsewhere on the
    // machine moves one pair, not the result.
    state.counters["derive_to_raw"] = ratios[ratios.size() / 2];
    state.counters["derive_ms"] = double(derive.count()) / 1e6 / double(state.iterations());
    state.counters["raw_ms"] = double(raw.count()) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_DeriveToRawRatio)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_UiLoopGapDuringDerivation(benchmark::State &state)
{
    qint64 largestGap = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            largestGap = std::max(largestGap, sinceTick.restart());
        });
        sinceTick.start();
        ticker.start();
        auto keys = testing::runTask(halvo_pwd_manager::deriveKeysAsync(kIterations, kBenchPassword, kBenchSalt),
                                     std::chrono::seconds(60));
        largestGap = std::max(largestGap, sinceTick.elapsed());
        ticker.stop();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["largest_gap_ms"] = double(largestGap);
}
BENCHMARK(BM_UiLoopGapDuringDerivation)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
