#pragma once

// Names in the archive tree. Every text the user chose or typed passes through safe_name before it becomes a
// folder or file name, so the tree stays valid on Windows whatever was entered.

#include <QString>
#include <QStringView>

namespace tamsel {

// One safe name component of at most 60 code points: trimmed, Windows-forbidden and control characters made "_",
// reserved device names prefixed with "_", cut to 60, and never ending in a dot or a space (Windows would drop
// them, so the folder would not be the one the index names). Throws ValueError "名称不能为空" when nothing is left.
QString safe_name(QStringView value);

// `value` with each character that a file name cannot hold on Windows or Linux (< > : " / \ | ? * and the control
// characters U+0000-U+001F) replaced by "_", nothing else changed: a typed label that goes into a proposed file
// name, such as a week label "第2/3周", must not make a sub-folder of it.
QString file_name_part(QStringView value);

// The folder of a record relative to the archive root, '/'-separated:
// YYYY/<category>/YYYYMMDD_<category>/01_原始材料. `day` must be YYYY-MM-DD. May throw like safe_name.
QString archive_folder(const QString& day, const QString& category);

// The copy's file name: YYYYMMDD[_<subject>]_<kind>_原始_v01_<first 10 of id><suffix>. `suffix` is used as given
// (lower-cased, dot included). safe_name is applied to the subject (when not empty) and then to the kind.
QString archive_file_name(const QString& day, const QString& subject, const QString& kind, const QString& id,
                          const QString& suffix);

}  // namespace tamsel
