// Start-up to the first painted frame, each program started several times
// (21 unless given) on the offscreen platform (or on the one that
// HALVO_BENCH_PLATFORM names, e.g. xcb on an X server), the programs taking
// turns:
//   - a bare Qt window and a typical small Qt program, the yardsticks, and the
//     typical program with the OpenGL share context that the program asks
//     for (its web previews need it): on an X server that brings the OpenGL
//     libraries in, so there it is the fair floor the program is judged by;
//   - the bare window linked with the application library, using none of it
//     (the floor: the library's loading, relocation and initialisers);
//   - the application's shell alone (no sign-in, no services);
//   - the program as it starts, to the first frame of the sign-in form;
//   - the program with a stored session, to the first frame of the signed-in
//     shell, against the stand-in's loopback services.
// Prints each program's median with its spread, and each ratio as the median
// of the ratios of the single runs. Then the idle resident memory of the
// signed-in program against the typical program's, once settled and again
// some time later (HALVO_BENCH_MEMORY_MS=settle,later; 5000,30000 unless
// given), each the median of three runs.
//
// Users run the program on an X server: figures from the offscreen platform
// leave out the X client and the OpenGL libraries. Each ratio names its
// platform and its floor; scripts/bench_ratios.sh runs this on both and
// judges by the X server's.
//
// Pin it to one core for figures that hold (`taskset -c 7 bench_startup`):
// the programs it starts inherit the pin; the stand-in of the services runs
// on every core. A second argument names a shell program of an earlier
// revision (built the same way): it takes its turns beside the others, and
// its ratio to the current shell is printed too. A third names that
// revision's program (its bench_startup_program): it starts to the
// signed-in shell against the same stand-in, in turn with today's, and the
// ratio of the two is printed run by run.
#include "bench/stand_in_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sched.h>
#include <vector>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Memory
{
    double rss = 0, anonymous = 0, file = 0; // MB
};

struct Run
{
    double ms = 0; // start to first paint
    std::vector<Memory> memory;
};

struct Program
{
    const char *name;
    QString path;
    QStringList arguments{};
    QProcessEnvironment environment{};
    std::vector<double> times{};
};

std::optional<Run> runOnce(const Program &program, int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(program.environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const long long started = monotonicNs();
    process.start(program.path, program.arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", program.name, process.readAllStandardError().right(2000).constData());
        return std::nullopt;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    std::optional<long long> painted;
    Run run;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        if (fields.size() == 2 && fields[0] == "first-paint" && !painted) {
            if (const long long ns = fields[1].toLongLong(&ok); ok)
                painted = ns;
        }
        if (fields.size() == 4 && fields[0] == "memory")
            run.memory.push_back({fields[1].toDouble() / 1024, fields[2].toDouble() / 1024, fields[3].toDouble() / 1024});
    }
    if (!painted)
        return std::nullopt;
    run.ms = double(*painted - started) / 1e6;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median and the range of the middle runs (the fastest and the slowest
// tenth left out).
void printSpread(const char *label, std::vector<double> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    const size_t cut = values.size() / 10;
    std::printf("%s: %.2f%s (runs %.2f-%.2f)\n", label, median(values), unit, values[cut],
                values[values.size() - 1 - cut]);
}

using StandIn = StandInProcess;

// Signs in as the demo user once: the session the signed-in runs resume.
QString sessionToken(const QString &installationFile, const StandIn &standIn)
{
    QFile file(installationFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression authUrl(u"(?m)^auth\\s*=\\s*(\\S+)"_qs);
    const QString url = authUrl.match(QString::fromUtf8(file.readAll())).captured(1);
    if (url.isEmpty())
        return {};
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(url + u"/auth/login"_qs));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_qs);
    const nlohmann::json body{{"email", standIn.email.toStdString()}, {"password", standIn.password.toStdString()}};
    QNetworkReply *reply = network.post(request, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const auto answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    if (!answer.is_object() || !answer.contains("access_token") || !answer["access_token"].is_string())
        return {};
    return QString::fromStdString(answer["access_token"].get<std::string>());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

    // Every program gets a home of its own for this benchmark: nothing of the
    // user's settings, and the stand-in's keys stay apart.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString platform = qEnvironmentVariable("HALVO_BENCH_PLATFORM", u"offscreen"_qs);
    environment.insert(u"QT_QPA_PLATFORM"_qs, platform);
    environment.insert(u"HOME"_qs, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
    environment.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
    environment.insert(u"XDG_CACHE_HOME"_qs, home.filePath(u"cache"_qs));
    environment.remove(u"HALVO_INSTALLATION"_qs);
    environment.insert(u"HALVO_PROFILE"_qs, u"bench"_qs);
    environment.remove(u"HALVO_BENCH_PAINTED"_qs);
    environment.remove(u"HALVO_BENCH_MEMORY_MS"_qs);
    environment.remove(u"HALVO_BENCH_SESSION_TOKEN"_qs);

    const QString installation = home.filePath(u"installation.ini"_qs);
    StandIn standIn;
    if (!standIn.start(installation, environment)) {
        std::fprintf(stderr, "the stand-in of the services did not start:\n%s\n", qPrintable(standIn.output));
        return 1;
    }
    const QString token = sessionToken(installation, standIn);
    if (token.isEmpty()) {
        std::fprintf(stderr, "no session from the stand-in's authentication service\n");
        return 1;
    }

    QProcessEnvironment signIn = environment;
    signIn.insert(u"HALVO_BENCH_PAINTED"_qs, u"authEmail"_qs);
    QProcessEnvironment signedIn = environment;
    signedIn.insert(u"HALVO_BENCH_PAINTED"_qs, u"chatInput"_qs);
    signedIn.insert(u"HALVO_BENCH_SESSION_TOKEN"_qs, token);
    const QStringList withInstallation{u"--installation"_qs, installation};
    enum { bare, typical, typicalGl, linked, shell, signInForm, signedInShell, earlierShell, earlierSignedIn };
    std::vector<Program> programs = {
        {"bare Qt window", QStringLiteral(HALVO_STARTUP_BARE), {}, environment},
        {"typical small Qt program", QStringLiteral(HALVO_STARTUP_TYPICAL), {}, environment},
        {"typical small Qt program with an OpenGL share context", QStringLiteral(HALVO_STARTUP_TYPICAL),
         {u"--share-gl"_qs}, environment},
        {"bare window linked with the application library", QStringLiteral(HALVO_STARTUP_LINKED), {}, environment},
        {"application shell", QStringLiteral(HALVO_STARTUP_SHELL), {}, environment},
        {"program to the sign-in", QStringLiteral(HALVO_STARTUP_PROGRAM), withInstallation, signIn},
        {"program to the signed-in shell", QStringLiteral(HALVO_STARTUP_PROGRAM), withInstallation, signedIn},
    };
    if (argc > 2)
        programs.push_back({"earlier revision's shell", QString::fromLocal8Bit(argv[2]), {}, environment});
    if (argc > 3)
        programs.push_back(
            {"earlier revision's program to the signed-in shell", QString::fromLocal8Bit(argv[3]), withInstallation, signedIn});

    // One warm-up each, so that all start from a warm file cache; then the
    // programs take turns, so that a passing load hits all alike.
    for (const Program &p : programs) {
        if (!runOnce(p)) {
            std::fprintf(stderr, "the warm-up run of the %s failed\n", p.name);
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i) {
        for (Program &p : programs) {
            const auto run = runOnce(p);
            if (!run) {
                std::fprintf(stderr, "a start-up run of the %s failed\n", p.name);
                return 1;
            }
            p.times.push_back(run->ms);
        }
    }
    std::printf("runs: %d, platform: %s\n", runs, qPrintable(platform));
    for (const Program &p : programs) {
        const std::string label = std::string(p.name) + ", median to first paint";
        printSpread(label.c_str(), p.times, " ms");
    }
    // The ratios run by run (the programs of one run start back to back, so a
    // machine that speeds up or slows down meanwhile moves both alike), and
    // their median.
    const auto ratios = [&](int other, int measured) {
        std::vector<double> values;
        for (size_t i = 0; i < programs[other].times.size(); ++i)
            values.push_back(programs[measured].times[i] / programs[other].times[i]);
        return values;
    };
    const auto printRatio = [&](const char *label, int other, int measured, const char *goal) {
        const std::vector<double> values = ratios(other, measured);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::printf("ratio %s, median of the runs: %.2f%s (runs %.2f-%.2f)\n", label, median(values), goal,
                    sorted[sorted.size() / 10], sorted[sorted.size() - 1 - sorted.size() / 10]);
    };
    const QString on = u" ("_qs + platform + u")"_qs;
    const auto labelled = [&](const char *label) { return (QString::fromLatin1(label) + on).toStdString(); };
    printRatio(labelled("sign-in / typical program").c_str(), typical, signInForm, " (goal: at most 1.10)");
    printRatio(labelled("signed-in shell / typical program").c_str(), typical, signedInShell, " (goal: at most 1.10)");
    printRatio(labelled("sign-in / typical program with OpenGL sharing").c_str(), typicalGl, signInForm,
               " (goal: at most 1.10)");
    printRatio(labelled("signed-in shell / typical program with OpenGL sharing").c_str(), typicalGl, signedInShell,
               " (goal: at most 1.10)");
    printRatio("shell / typical program", typical, shell, "");
    printRatio("sign-in / bare window", bare, signInForm, "");
    printRatio("typical program / bare window", bare, typical, "");
    printRatio("linked bare window / bare window", bare, linked, "");
    printRatio("linked bare window / typical program", typical, linked, "");
    if (programs.size() > earlierShell)
        printRatio("shell / earlier shell", earlierShell, shell, " (goal: at most 1.20)");
    if (programs.size() > earlierSignedIn)
        printRatio(labelled("signed-in shell / earlier revision's signed-in shell").c_str(), earlierSignedIn,
                   signedInShell, "");

    // Idle memory: the typical program and the signed-in program, settled,
    // and again later. Three runs each, taking turns.
    QString memoryMs = qEnvironmentVariable("HALVO_BENCH_MEMORY_MS");
    if (memoryMs.isEmpty())
        memoryMs = u"5000,30000"_qs;
    const QStringList parts = memoryMs.split(u',');
    const int waitMs = parts.value(0).toInt() + parts.value(1).toInt();
    constexpr int kMeasured = 3;
    std::vector<std::vector<Memory>> settled(kMeasured), later(kMeasured);
    const int measured[kMeasured] = {typical, typicalGl, signedInShell};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < kMeasured; ++k) {
            Program p = programs[measured[k]];
            p.environment.insert(u"HALVO_BENCH_MEMORY_MS"_qs, memoryMs);
            const auto run = runOnce(p, waitMs + 60000);
            if (!run || run->memory.size() != 2) {
                std::fprintf(stderr, "a memory run of the %s failed\n", p.name);
                return 1;
            }
            settled[k].push_back(run->memory[0]);
            later[k].push_back(run->memory[1]);
        }
    }
    const auto medianOf = [](const std::vector<Memory> &values, double Memory::*field) {
        std::vector<double> v;
        for (const Memory &m : values)
            v.push_back(m.*field);
        return median(v);
    };
    std::printf("idle memory after %s ms (settled, then later), %s:\n", qPrintable(memoryMs), qPrintable(platform));
    for (int k = 0; k < kMeasured; ++k) {
        const char *name = programs[measured[k]].name;
        std::printf("  %s: resident %.1f MB (file-backed %.1f, anonymous %.1f); later %.1f MB (file-backed %.1f, "
                    "anonymous %.1f)\n",
                    name, medianOf(settled[k], &Memory::rss), medianOf(settled[k], &Memory::file),
                    medianOf(settled[k], &Memory::anonymous), medianOf(later[k], &Memory::rss),
                    medianOf(later[k], &Memory::file), medianOf(later[k], &Memory::anonymous));
    }
    std::printf("ratio idle memory signed in / typical program (%s), resident: %.2f (goal: at most 2.00)\n",
                qPrintable(platform), medianOf(later[2], &Memory::rss) / medianOf(later[0], &Memory::rss));
    std::printf("ratio idle memory signed in / typical program with OpenGL sharing (%s), resident: %.2f (goal: at "
                "most 2.00)\n",
                qPrintable(platform), medianOf(later[2], &Memory::rss) / medianOf(later[1], &Memory::rss));
    std::printf("growth of the signed-in program's resident memory from settled to later: %.1f MB\n",
                medianOf(later[2], &Memory::rss) - medianOf(settled[2], &Memory::rss));
    return 0;
}
