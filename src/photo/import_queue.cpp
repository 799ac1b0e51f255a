// The queue of an import page: adding files from any source, the list that mirrors it, removal and the preview.

#include "core/archive.h"
#include "core/files.h"
#include "core/text.h"
#include "forms/ui_port.h"
#include "fluent/fluent.h"
#include "photo/photo_workflow.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidgetItem>
#include <QPixmap>
#include <QTextDocument>

#include <algorithm>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace tamsel {

namespace {

// Tooltips take rich text when it looks like markup; a path that does is escaped so it shows as written.
QString plain_tooltip(const QString& text)
{
    // The span keeps the tooltip rich after escaping, so the entities show as the characters they
    // stand for, not as a literal "&lt;".
    return Qt::mightBeRichText(text) ? u"<span>"_s + text.toHtmlEscaped() + u"</span>"_s : text;
}

}  // namespace

void PhotoWorkflow::choose_files()
{
    QString start;
    // Only the competition page starts in a fixed folder, and only when that folder exists.
    // Otherwise the empty start leaves the choice to the dialog.
    if (is_competition) {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(COMPETITION_START_FOLDER.toString());
        if (QFileInfo::exists(folder)) start = folder;
    }
    add_files(owner.ui().open_file_names(owner.window_widget(), u"选择照片"_s, start,
                                         u"照片 (*.jpg *.jpeg *.png *.bmp *.webp *.tif *.tiff)"_s));
}

void PhotoWorkflow::add_files(const QStringList& names)
{
    int rejected = 0;
    for (const QString& name : names) {
        QString path;
        files::Kind kind = files::Kind::Missing;
        try {
            // Names are resolved first, so the duplicate check below compares resolved paths. An
            // empty result counts as missing.
            path = files::resolve(name);
            kind = path.isEmpty() ? files::Kind::Missing : files::status(path);
        } catch (const FileError&) {
            // A path the system will not resolve or look at cannot be queued.
            ++rejected;
            continue;
        }
        // Folders, missing entries and files without an image suffix are counted, not raised. One
        // notice after the loop reports the total.
        if (kind != files::Kind::File || !has_image_suffix(QFileInfo(path).fileName())) {
            ++rejected;
            continue;
        }
        // A repeat of a queued path, compared by the platform's case rule, is skipped silently and
        // not counted as rejected.
        const bool queued = std::any_of(files.cbegin(), files.cend(),
                                        [&](const QString& f) { return f.compare(path, platform::path_case()) == 0; });
        if (!queued) files << path;
    }
    update_queue();
    if (rejected > 0) notify(u"部分文件未添加"_s, QString::number(rejected) + u" 个文件格式不支持或不是文件。"_s, true);
}

void PhotoWorkflow::update_queue()
{
    // The list is rebuilt from files in order, so row n always shows files[n]. The preview resets
    // because the current row may now stand for another file.
    queue->clear();
    for (const QString& path : files) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setToolTip(plain_tooltip(QDir::toNativeSeparators(path)));
        queue->addItem(item);
    }
    count->setText(QString::number(files.size()) + u" 张照片待归档 · 本批使用上方同一日期和上方归档信息"_s);
    commit->setEnabled(!files.isEmpty());
    preview->setPixmap(QPixmap());
    preview->setText(u"选择照片以预览"_s);
}

void PhotoWorkflow::remove_files()
{
    std::set<int> selected;
    // Row numbers are indices into files, because update_queue builds the list in that order.
    for (const QModelIndex& index : queue->selectionModel()->selectedIndexes()) selected.insert(index.row());
    QStringList kept;
    for (int i = 0; i < files.size(); ++i)
        if (!selected.count(i)) kept << files[i];
    files = kept;
    update_queue();
}

void PhotoWorkflow::clear_files()
{
    files.clear();
    update_queue();
}

void PhotoWorkflow::preview_file(int index)
{
    // currentRowChanged sends -1 when the list empties, and such a row leaves the preview as
    // update_queue set it.
    if (index < 0 || index >= files.size()) return;
    QImageReader reader(files[index]);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Decoding happens at reduced size. A 4000 × 3000 photo is read at 373 × 280 (fitting 480 ×
    // 280), then smoothed to 293 × 220 inside the 320 × 220 box.
    if (size.isValid()) reader.setScaledSize(size.scaled(480, 280, Qt::KeepAspectRatio));
    const QPixmap pixmap = QPixmap::fromImage(reader.read());
    if (pixmap.isNull()) {
        preview->setPixmap(QPixmap());
        preview->setText(u"无法预览此图片"_s);
        return;
    }
    preview->setPixmap(pixmap.scaled(PREVIEW_WIDTH, PREVIEW_HEIGHT, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace tamsel
