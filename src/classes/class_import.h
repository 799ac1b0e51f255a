#pragma once

// Reading the class-information folders and workbooks into the class index. Source files are only read.
//
//   work folder ─ 01_班级信息 ─ <class folder>/  (name upper-cased = class code)
//                                 00_<teacher>_<classroom>[.ext]   marker file
//                                 *学生名单*.xlsx, *寝室名单*.xlsx  lists ("~$" lock files ignored)

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace tamsel {

namespace xlsx {
struct Cell;
class Workbook;
}  // namespace xlsx

inline constexpr QStringView CLASS_ROOT_NAME = u"01_班级信息";

// The class-information root of a work folder: the folder itself when its last component is "01_班级信息", else
// its child of that name; resolved and absolute ('/' separators). MissingFileError
// "所选目录中没有找到“01_班级信息”" when it is not an existing folder.
QString find_class_root(const QString& work_root);

// The class folders in the root, in the order the file system lists them. Fails as find_class_root does;
// ValueError "“01_班级信息”中没有班级文件夹" when there is none; FileError when the root cannot be listed.
QStringList find_class_folders(const QString& work_root);

// A cell's text: "" for no value, whole numbers as integer digits, other numbers in shortest form, booleans
// "True"/"False", dates "YYYY-MM-DD HH:MM:SS"; trimmed of white space.
QString cell_text(const xlsx::Cell& cell, const xlsx::Workbook& book);

// Teacher and classroom from a marker text split at its last "_".
std::pair<QString, QString> split_teacher_room(const QString& value);

// Building and room as written in a dormitory list, normalised ("A", "A栋-301" gives "A", "301").
std::pair<QString, QString> normalize_room(const QString& building, const QString& room);

// One data row under a heading row: heading text (white space removed) to cell text.
using SheetRecord = QHash<QString, QString>;

// Streams the records of every worksheet (hidden ones included) that has a heading row holding all of `required`:
// one per row the file holds below the heading row (rows it leaves out give none). The consumer returns false to
// stop early. FileError / XlsxError for a workbook that cannot be read.
void sheet_records(const QString& path, const QStringList& required,
                   const std::function<bool(const SheetRecord&)>& consumer);

}  // namespace tamsel
