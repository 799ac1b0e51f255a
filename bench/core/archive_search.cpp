// Archive search benchmark: the search page's query over a large index.
//
//   archive_search [work folder]
//
// An index of 50,000 records is searched through Archive::search with no conditions and with a text query; in
// the same run the sqlite3 shell runs the same SQL on the same file (output discarded). Prints ours/shell for
// each (target at most 0.6). Needs the sqlite3 shell: run bench/core/setup first (it installs the package).

#include "bench_index.h"

#include "core/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace tamsel;
using namespace tamsel::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int INDEXED = 50'000;
constexpr int ROUNDS = 7;

const QString ALL_SQL = u"SELECT * FROM photos WHERE 1 ORDER BY day DESC, created DESC"_s;
// The archive's text query with its parameter written in; the text is the benchmark's own constant.
const QString TEXT_SQL =
    u"SELECT * FROM photos WHERE 1 AND (instr(original, '运动会') > 0 OR instr(subject, '运动会') > 0 OR "
    "instr(note, '运动会') > 0 OR instr(kind, '运动会') > 0 OR instr(path, '运动会') > 0 OR "
    "instr(details, '运动会') > 0) ORDER BY day DESC, created DESC"_s;

void shell(const QString& db, const QString& sql)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(u"sqlite3"_s, {db, sql});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("sqlite3 failed: %s", process.readAllStandardError().constData());
}

void compare(const char* what, const std::function<size_t()>& ours, const QString& db, const QString& sql)
{
    std::vector<double> ours_times, shell_times;
    size_t rows = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        ours_times.push_back(seconds([&] { rows = ours(); }));
        shell_times.push_back(seconds([&] { shell(db, sql); }));
    }
    const double a = median(ours_times), b = median(shell_times);
    std::printf("%s (%zu rows): ours %.1f ms (first call %.1f ms), sqlite3 shell %.1f ms, ratio %.2f (target <= 0.6)\n",
                what, rows, a * 1000.0, ours_times.front() * 1000.0, b * 1000.0, a / b);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(u"sqlite3"_s).isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell is missing: run bench/core/setup (apt-get install sqlite3)\n");
        return 2;
    }
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir work(base + u"/tamsel-bench-XXXXXX"_s);
    if (!work.isValid()) qFatal("cannot create a work folder under %s", qPrintable(base));
    Archive archive(work.path() + u"/archive"_s);
    fill_index(archive, INDEXED);

    compare(
        "search without conditions", [&] { return archive.search().size(); }, archive.db, ALL_SQL);
    compare(
        "search for a text", [&] { return archive.search(u"运动会"_s).size(); }, archive.db, TEXT_SQL);
    return 0;
}
