#pragma once

// Workbooks as spreadsheet programs and Windows archivers really save them, each cut down to the one trait that
// once kept the reader from reading them. Every one is a student list: a sheet "名单" with the headings 班级, 姓名,
// 学号 and 备注 in row 1 and one student (Z1, 甲, 1) in row 2, whose 备注 cell D2 holds the value in question.
// Shared by the reader's tests and the class importer's, so both read the same bytes.

#include <QString>
#include <QStringList>

#include <vector>

namespace tamsel::xlsx::test {

struct RealBook {
    QString name;        // what the case is
    QStringList sheets;  // the worksheets the reader lists
    QString note;        // the text of D2 as a spreadsheet program shows it
    QString refusal;     // when not empty: the package is refused with this reason instead
};

// The cases, one per trait.
std::vector<RealBook> real_books();
// Writes the package of case `name` to `path`; false for an unknown name or a write failure.
bool write_real_book(const QString& name, const QString& path);

}  // namespace tamsel::xlsx::test
