// Start-up to the first painted frame: the application's shell against a
// bare Qt window, each started several times on the offscreen platform.
// Prints both medians and their ratio (goal: at most 1.3).
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds from starting the program to its first painted frame.
std::optional<double> runOnce(const QString &program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const long long started = monotonicNs();
    process.start(program, {});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const long long painted = process.readAllStandardOutput().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return double(painted - started) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString bare = QStringLiteral(HALVO_STARTUP_BARE);
    const QString shell = QStringLiteral(HALVO_STARTUP_SHELL);

    // One warm-up each, so that both start from a warm file cache.
    runOnce(bare);
    runOnce(shell);
    std::vector<double> bareTimes;
    std::vector<double> shellTimes;
    for (int i = 0; i < runs; ++i) {
        const auto b = runOnce(bare);
        const auto s = runOnce(shell);
        if (!b || !s) {
            std::fprintf(stderr, "a start-up run failed\n");
            return 1;
        }
        bareTimes.push_back(*b);
        shellTimes.push_back(*s);
    }
    const double bareMedian = median(bareTimes);
    const double shellMedian = median(shellTimes);
    std::printf("runs: %d\n", runs);
    std::printf("bare Qt window, median to first paint: %.1f ms\n", bareMedian);
    std::printf("application shell, median to first paint: %.1f ms\n", shellMedian);
    std::printf("ratio shell / bare: %.2f (goal: at most 1.30)\n", shellMedian / bareMedian);
    return 0;
}
