// Reads each hostile workbook of the reader's tests at full size (the sizes of the fault report: bombs of gigabytes,
// millions of nested elements or shared strings, a 400 MB text cell, 50 sheets whose rows jump to the last row) in
// a fresh process of its own, reading every sheet's rows and layout and, separately, the class importer's records,
// and prints each case's time (the longer of the two readings) and peak memory, the worst of both, and their ratio
// to an honest 5,000-student class list read the same way in the same run. The budget is 1 s and 64 MB per case.
//
//   build-*/bench/xlsx_hostile
//   build-*/bench/xlsx_hostile --write "<case>" file.xlsx     (writes one case, to look at it)
//   build-*/bench/xlsx_hostile --read file.xlsx               (reads one workbook as each case is read)
//
// Each case runs in a child started afresh (fork and exec), so its peak memory is its own.

#include "classes/class_import.h"
#include "core/error.h"
#include "hostile.h"
#include "xlsx/workbook.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr double kBudgetSeconds = 1.0;
constexpr double kBudgetMiB = 64.0;

long peak_rss_kib()
{
    // The high-water mark of this process's own memory (getrusage's figure would include its parent's at fork).
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The child: reads every sheet's rows and layout (one reading), then the class importer's records (another), and
// prints the longer of the two times, its peak memory, the rows and records read and the first error.
int read_case(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    qint64 rows = 0;
    QByteArray first_error;
    auto note = [&](const tamsel::Error& e) {
        if (first_error.isEmpty()) first_error = e.message().toUtf8();
    };
    try {
        const tamsel::xlsx::Workbook book(path);
        for (int s = 0; s < static_cast<int>(book.sheets().size()); ++s) {
            try {
                tamsel::xlsx::SheetReader reader = book.read_sheet(s);
                tamsel::xlsx::Row row;
                while (reader.next(row)) ++rows;
            } catch (const tamsel::Error& e) {
                note(e);
            }
            try {
                (void)book.read_layout(s);
            } catch (const tamsel::Error& e) {
                note(e);
            }
        }
    } catch (const tamsel::Error& e) {
        note(e);
    }
    const double reading = timer.nsecsElapsed() / 1e9;
    timer.restart();
    qint64 records = 0;
    try {
        tamsel::sheet_records(path, {u"班级"_s, u"姓名"_s, u"学号"_s}, [&](const tamsel::SheetRecord&) {
            ++records;
            return true;
        });
    } catch (const tamsel::Error& e) {
        note(e);
    }
    const double importing = timer.nsecsElapsed() / 1e9;
    std::printf("%.6f %ld %lld rows, %lld records: %s\n", std::max(reading, importing), peak_rss_kib(),
                static_cast<long long>(rows), static_cast<long long>(records),
                first_error.isEmpty() ? "read" : first_error.constData());
    return 0;
}

struct Result {
    double seconds = -1;
    double peak_mib = -1;
    QByteArray outcome;
};

// Runs this program on `path` in a fresh process; its time and peak memory as it measured them.
Result run_child(const char* self, const QString& path)
{
    Result result;
    int out[2];
    if (pipe(out) != 0) return result;
    const QByteArray file = QFile::encodeName(path);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self, self, "--read", file.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.outcome = "child failed: " + text;
        return result;
    }
    const QList<QByteArray> fields = text.split(' ');
    result.seconds = fields.value(0).toDouble();
    result.peak_mib = fields.value(1).toDouble() / 1024.0;
    result.outcome = text.mid(fields.value(0).size() + fields.value(1).size() + 2).trimmed();
    return result;
}

bool write_class_list(const QString& path, int students)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "学生名单");
    const char* headings[] = {"班级", "学号", "姓名", "性别", "是否住校", "备注"};
    for (int c = 0; c < 6; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headings[c], nullptr);
    char text[64];
    for (int r = 1; r <= students; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        std::snprintf(text, sizeof text, "Z26%04d", r % 60);
        worksheet_write_string(ws, row, 0, text, nullptr);
        worksheet_write_number(ws, row, 1, 20260000 + r, nullptr);
        std::snprintf(text, sizeof text, "学生%05d", r);
        worksheet_write_string(ws, row, 2, text, nullptr);
        worksheet_write_string(ws, row, 3, r % 2 ? "男" : "女", nullptr);
        worksheet_write_string(ws, row, 4, r % 3 ? "是" : "否", nullptr);
        std::snprintf(text, sizeof text, "备注 %d", r % 97);
        worksheet_write_string(ws, row, 5, text, nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return read_case(QFile::decodeName(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0)
        return tamsel::xlsx::test::write_hostile(QString::fromUtf8(argv[2]), QFile::decodeName(argv[3]), true) ? 0 : 1;

    QTemporaryDir dir;
    const QString peer = dir.filePath(u"class-list.xlsx"_s);
    if (!write_class_list(peer, 5000)) {
        std::fprintf(stderr, "could not write the class list\n");
        return 1;
    }
    const Result honest = run_child(argv[0], peer);
    std::printf("%-45s %8s %9s  %s\n", "case", "seconds", "peak MiB", "outcome");
    std::printf("%-45s %8.3f %9.1f  %s\n", "peer: honest class list, 5,000 students", honest.seconds, honest.peak_mib,
                honest.outcome.constData());

    double worst_seconds = 0, worst_mib = 0;
    QString worst_time_case, worst_memory_case;
    for (const QString& name : tamsel::xlsx::test::hostile_cases()) {
        const QString path = dir.filePath(u"case.xlsx"_s);
        if (!tamsel::xlsx::test::write_hostile(name, path, true)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(name));
            return 1;
        }
        const qint64 size = QFile(path).size();
        const Result r = run_child(argv[0], path);
        const QByteArray label = (name + u" ("_s + QString::number(size / 1024) + u" KiB)"_s).toUtf8();
        std::printf("%-45s %8.3f %9.1f  %s\n", label.constData(), r.seconds, r.peak_mib, r.outcome.constData());
        if (r.seconds < 0) return 1;
        if (r.seconds > worst_seconds) {
            worst_seconds = r.seconds;
            worst_time_case = name;
        }
        if (r.peak_mib > worst_mib) {
            worst_mib = r.peak_mib;
            worst_memory_case = name;
        }
        QFile::remove(path);
    }
    std::printf("\nworst time:   %.3f s (%s), %.1fx the honest class list; budget %.1f s: %s\n", worst_seconds,
                qPrintable(worst_time_case), worst_seconds / std::max(honest.seconds, 1e-6), kBudgetSeconds,
                worst_seconds < kBudgetSeconds ? "within" : "OVER");
    std::printf("worst memory: %.1f MiB (%s), %.2fx the honest class list; budget %.0f MiB: %s\n", worst_mib,
                qPrintable(worst_memory_case), worst_mib / std::max(honest.peak_mib, 1e-6), kBudgetMiB,
                worst_mib < kBudgetMiB ? "within" : "OVER");
    return worst_seconds < kBudgetSeconds && worst_mib < kBudgetMiB ? 0 : 2;
}
