// Start-up to the first painted frame: the application's shell against a
// typical small Qt program and a bare Qt window, each started several times
// (21 unless given) on the offscreen platform. Prints the medians and both
// ratios, each the median of the ratios of the single runs. A second
// argument names the shell program of an earlier revision (built the same
// way): it takes its turns beside the others, and its ratio to the bare
// window and the current shell's ratio to it are printed too.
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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    struct Program
    {
        const char *name;
        QString path;
        std::vector<double> times{};
    };
    std::vector<Program> programs = {
        {"bare Qt window", QStringLiteral(HALVO_STARTUP_BARE)},
        {"typical small Qt program", QStringLiteral(HALVO_STARTUP_TYPICAL)},
        {"application shell", QStringLiteral(HALVO_STARTUP_SHELL)},
    };
    if (argc > 2)
        programs.push_back({"earlier revision's shell", QString::fromLocal8Bit(argv[2])});

    // One warm-up each, so that all start from a warm file cache; then the
    // programs take turns, so that a passing load hits all alike.
    for (const Program &p : programs)
        runOnce(p.path);
    for (int i = 0; i < runs; ++i) {
        for (Program &p : programs) {
            const auto t = runOnce(p.path);
            if (!t) {
                std::fprintf(stderr, "a start-up run of the %s failed\n", p.name);
                return 1;
            }
            p.times.push_back(*t);
        }
    }
    std::printf("runs: %d\n", runs);
    for (const Program &p : programs)
        std::printf("%s, median to first paint: %.1f ms\n", p.name, median(p.times));
    // The ratios run by run (the programs of one run start back to back, so a
    // machine that speeds up or slows down meanwhile moves both alike), and
    // their median.
    const auto pairedRatio = [&](const Program &other, const Program &shell) {
        std::vector<double> ratios;
        for (size_t i = 0; i < other.times.size(); ++i)
            ratios.push_back(shell.times[i] / other.times[i]);
        return median(ratios);
    };
    std::printf("ratio shell / typical program, median of the runs: %.2f (goal: at most 1.10)\n",
                pairedRatio(programs[1], programs[2]));
    std::printf("ratio shell / bare window, median of the runs: %.2f\n", pairedRatio(programs[0], programs[2]));
    if (programs.size() > 3) {
        std::printf("ratio earlier shell / bare window, median of the runs: %.2f\n",
                    pairedRatio(programs[0], programs[3]));
        std::printf("ratio shell / earlier shell, median of the runs: %.2f (goal: at most 1.20)\n",
                    pairedRatio(programs[3], programs[2]));
    }
    return 0;
}
