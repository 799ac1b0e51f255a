// Opening the selected photo or its folder, and the CSV export of the listed records.

#include "shell/search_page.h"

#include "core/files.h"
#include "fluent/fluent.h"
#include "forms/ui_port.h"
#include "shell/search_helpers.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tamsel {

void SearchPage::open_selected(bool folder)
{
    const PhotoRecord* record = selected_or_notify(u"请选择记录"_s, u"先在列表中选择一张照片。"_s);
    if (!record) {
        return;
    }
    // The stored path is outside input: open only a photo file inside the root, found as the audit finds it.
    const QString moved = u"归档文件可能被移动，请恢复原路径后重试。"_s;
    const QString refused = u"归档路径无效，已拒绝打开。"_s;
    QString message;
    QString target;
    try {
        const QString root = owner_.archive().root;
        const QString photo = search::photo_path(root, record->path);
        if (!files::is_inside(photo, root)) {
            message = refused;
        } else if (const files::Kind kind = files::status(photo); kind == files::Kind::Missing) {
            message = moved;
        } else if (kind != files::Kind::File || !has_image_suffix(photo)) {
            message = refused;
        } else {
            target = folder ? QFileInfo(photo).absolutePath() : photo;
        }
    } catch (const MissingFileError&) {
        message = moved;
    } catch (const std::exception&) {
        message = refused;
    }
    if (target.isEmpty()) {
        owner_.notify(u"文件不存在"_s, message, true);
        return;
    }
    owner_.ui().open_url(QUrl::fromLocalFile(target));
}

void SearchPage::export_csv()
{
    const QString chosen = owner_.ui().save_file_name(owner_.window_widget(), u"导出当前检索结果"_s,
                                                      desktop_file(u"照片目录.csv"_s), u"CSV (*.csv)"_s, u"csv"_s);
    if (chosen.isEmpty()) {
        return;
    }
    const QString path = with_suffix(chosen, u".csv"_s);
    if (!may_write_as(owner_.ui(), owner_.window_widget(), chosen, path)) return;
    try {
        QByteArray bytes = search::csv_head();
        for (const PhotoRecord& record : records_) {
            bytes += search::csv_row(search::csv_values(record), true);
        }
        // Written beside the target under a fresh name, every write and the flush checked, and renamed over it: a
        // failed export leaves any earlier file whole and no temporary behind.
        files::AtomicReplace target(path);
        target.write(bytes);
        target.commit();
    } catch (const NotDurableError& e) {
        owner_.notify(u"导出完成"_s, e.message(), true);  // in place, but the user must know it may not last
        return;
    } catch (const std::exception& e) {
        owner_.notify(u"导出失败"_s, search::error_text(e), true);
        return;
    }
    owner_.notify(u"导出完成"_s, path);
}

}  // namespace tamsel
