#pragma once

// The class query page's result as a workbook: sheet "班级" with the classes, sheet "学生与寝室" with the student
// and dormitory entries, each under a styled, frozen and filtered heading row.

#include "classes/class_index.h"

#include <QString>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

namespace tamsel {

using ExportColumn = std::pair<QStringView, QStringView>;  // heading, record key

inline constexpr std::array<ExportColumn, 8> CLASS_COLUMNS{{
    {u"班级代码", u"code"},
    {u"班级名称", u"name"},
    {u"班主任", u"teacher"},
    {u"教室", u"classroom"},
    {u"学生数", u"student_count"},
    {u"住校生", u"resident_count"},
    {u"寝室数", u"dorm_count"},
    {u"名单状态", u"submit_status"},
}};

inline constexpr std::array<ExportColumn, 8> STUDENT_COLUMNS{{
    {u"班级代码", u"class_code"},
    {u"姓名", u"name"},
    {u"学号", u"student_no"},
    {u"性别", u"gender"},
    {u"住校", u"resident"},
    {u"楼栋", u"building"},
    {u"寝室", u"room"},
    {u"备注", u"note"},
}};

// Writes the workbook to `path` through a temporary renamed over it (an existing file is replaced). Every value is
// a text cell. FileError with the system's text when it cannot be written; XlsxError when the library refuses or
// what it wrote does not read back whole. Errors name `path`, never the temporary.
void export_class_query(const QString& path, const std::vector<ClassRecord>& classes,
                        const std::vector<StudentRecord>& students);

}  // namespace tamsel
