// Streams a generated workbook (200,000 rows x 10 columns of mixed text and numbers by default) with our reader
// and, in the same run, with Python's openpyxl in read-only mode, and prints the time ratio and peak memory.
//
//   build-*/bench/xlsx_read [rows]
//   build-*/bench/xlsx_read --file some.xlsx      (an existing workbook instead of a generated one)
//
// openpyxl comes from Debian's python3-openpyxl (apt-get install python3-openpyxl); without it only our figures
// are printed. The workbook is written by a child process so that its memory does not count against the reader.

#include "xlsx/workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Peak resident memory of this whole process as getrusage reports it (KiB on Linux); it never
// falls, so the figure printed after the read also covers everything that ran before it, Qt's
// start-up included.
long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory at the moment of the call, read from VmRSS; 0 when /proc cannot be opened or has
// no such line. Unlike the peak it can fall, so a sample taken mid-stream shows what the reader
// holds while it is running.
long current_rss_kib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Writes a heading row and `rows` data rows of 10 columns, and returns 0 when the workbook closes
// without error, else 1. That value is the exit code main checks after QProcess::execute. The
// values cycle, so text repeats: names take r % 20000 and classes r % 60. Row 3, for example, gets
// 学号 20240003, 成绩 3 / 8.0 = 0.375, 年龄 18 and 寝室 "A-003".
int generate(const QString& path, int rows)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "学生名单");
    // Column 6 is written as plain numbers, 45000 + r % 700, with this format attached, so a
    // reader sees them as date serials rather than text.
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char* headings[] = {"学号", "姓名", "班级", "成绩", "年龄", "备注", "入学日期", "住校", "分数", "寝室"};
    for (int c = 0; c < 10; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headings[c], nullptr);
    char text[64];
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        worksheet_write_number(ws, row, 0, 20240000 + r, nullptr);
        std::snprintf(text, sizeof text, "学生%05d", r % 20000);
        worksheet_write_string(ws, row, 1, text, nullptr);
        std::snprintf(text, sizeof text, "Z26%04d", r % 60);
        worksheet_write_string(ws, row, 2, text, nullptr);
        worksheet_write_number(ws, row, 3, (r % 1000) / 8.0, nullptr);
        worksheet_write_number(ws, row, 4, 15 + r % 5, nullptr);
        std::snprintf(text, sizeof text, "备注 %d", r % 997);
        worksheet_write_string(ws, row, 5, text, nullptr);
        worksheet_write_number(ws, row, 6, 45000 + r % 700, date);
        worksheet_write_boolean(ws, row, 7, r % 2, nullptr);
        worksheet_write_number(ws, row, 8, r * 0.37, nullptr);
        std::snprintf(text, sizeof text, "A-%03d", r % 400);
        worksheet_write_string(ws, row, 9, text, nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

// Times openpyxl in read-only, values-only mode over every sheet, the close included. It prints
// seconds, cell count and ru_maxrss (KiB on Linux) on one line separated by single spaces, which
// is how main splits it.
const char* kPython = R"(
import sys, time, resource, openpyxl
start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
cells = 0
for sheet in book.worksheets:
    for row in sheet.iter_rows(values_only=True):
        cells += len(row)
book.close()
print(time.perf_counter() - start, cells, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
)";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child mode that the generation step below starts, so that writing the workbook does not
    // raise this process's peak.
    if (args.size() == 4 && args[1] == u"--generate") return generate(args[2], args[3].toInt());

    const bool given = args.size() == 3 && args[1] == u"--file";
    // With --file, rows is 0 and unused; otherwise the first argument gives the count, and an
    // argument that is not a number yields 0, so only the heading row is written.
    const int rows = given ? 0 : args.size() > 1 ? args[1].toInt() : 200000;
    QTemporaryDir dir;
    const QString path = given ? args[2] : dir.filePath(u"bench.xlsx"_s);
    if (!given) {
        std::printf("generating %d rows x 10 columns...\n", rows);
        if (QProcess::execute(app.applicationFilePath(), {u"--generate"_s, path, QString::number(rows)}) != 0) {
            std::fprintf(stderr, "could not generate the workbook\n");
            return 1;
        }
    }
    std::printf("workbook: %.1f MiB\n", QFile(path).size() / 1048576.0);

    const long rss_before = current_rss_kib();
    QElapsedTimer timer;
    timer.start();
    qint64 cells = 0;
    double sum = 0;
    long rss_early = 0;
    // Memory is sampled one tenth of the way through, for example at row 20000 of 200,000, and at
    // least at row 2. With --file it is fixed at 20000, and rss_early stays 0 if the workbook has
    // no such row.
    const int early_row = given ? 20000 : std::max(2, rows / 10);
    {
        const tamsel::xlsx::Workbook book(path);
        for (int s = 0; s < static_cast<int>(book.sheets().size()); ++s) {
            tamsel::xlsx::SheetReader reader = book.read_sheet(s);
            tamsel::xlsx::Row row;
            while (reader.next(row)) {
                cells += static_cast<qint64>(row.cells.size());
                // The sum of every cell's number is printed as a checksum, so each cell's value is
                // actually read and used.
                for (const tamsel::xlsx::Cell& cell : row.cells) sum += cell.number;
                if (row.index == early_row) rss_early = current_rss_kib();
            }
        }
    }
    const double ours = timer.nsecsElapsed() / 1e9;
    std::printf("ours:     %.3f s, %lld cells (checksum %.0f)\n", ours, static_cast<long long>(cells), sum);
    std::printf("          memory: %ld KiB before, %ld KiB at row %d, peak %ld KiB\n", rss_before, rss_early, early_row,
                peak_rss_kib());

    // Debian's package goes with Debian's interpreter, which another python3 on the PATH may hide.
    QString interpreter;
    // TAMSEL_PYTHON is tried first when it is set (an empty value is skipped), then python3 on the
    // PATH, then /usr/bin/python3. The first one that imports openpyxl and exits normally with
    // code 0 within 60 s is used.
    for (const QString& candidate : {qEnvironmentVariable("TAMSEL_PYTHON"), u"python3"_s, u"/usr/bin/python3"_s}) {
        if (candidate.isEmpty()) continue;
        QProcess check;
        check.start(candidate, {u"-c"_s, u"import openpyxl"_s});
        if (check.waitForFinished(60000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0) {
            interpreter = candidate;
            break;
        }
    }
    // Without openpyxl the run still succeeds, having printed only our own figures.
    if (interpreter.isEmpty()) {
        std::printf(
            "openpyxl: not available; install Debian's python3-openpyxl "
            "(apt-get install python3-openpyxl) to compare\n");
        return 0;
    }
    QProcess python;
    python.start(interpreter, {u"-c"_s, QString::fromUtf8(kPython), path});
    // Waits with no time limit, since the reading of a large workbook by openpyxl has no known
    // bound.
    if (!python.waitForFinished(-1) || python.exitCode() != 0) {
        std::fprintf(stderr, "openpyxl failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    // A missing field reads as 0, through QList::value's default.
    const QList<QByteArray> fields = python.readAllStandardOutput().trimmed().split(' ');
    const double theirs = fields.value(0).toDouble();
    std::printf("openpyxl: %.3f s, %lld cells, peak %ld KiB\n", theirs, fields.value(1).toLongLong(),
                fields.value(2).toLong());
    std::printf("ratio:    ours is %.1fx faster\n", theirs / ours);
    return 0;
}
