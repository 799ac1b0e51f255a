/*
 * Builds the modal download dialog as one column of heading, status line, progress bar, byte
 * detail and cancel button, and turns each progress report into a percentage and mebibyte text.
 * The button, Esc and the close button all only emit cancelRequested, so the dialog closes only
 * when its owner accepts it.
 */
#include "update/download_dialog.h"

#include "fluent/button.h"
#include "fluent/containers.h"
#include "fluent/label.h"

#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

using namespace Qt::StringLiterals;

namespace tamsel {

QString megabytes(qint64 bytes)
{
    char buffer[64];
    const double value = static_cast<double>(bytes) / 1024.0 / 1024.0;
    // Fixed notation with one decimal, independent of the locale: 1,572,864 bytes gives "1.5". The
    // largest qint64 is about 8.8 million million MiB, which fits the 64 characters easily.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

DownloadDialog::DownloadDialog(const QString& version_text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"正在下载更新"_s);
    setModal(true);
    setMinimumWidth(460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(12);
    heading = new fluent::StrongBodyLabel(u"正在下载 Qelvar Tamsel "_s + version_text);
    // Plain text, so the version string is never read as rich text.
    heading->setTextFormat(Qt::PlainText);
    status = new fluent::BodyLabel(u"正在连接更新服务器…"_s);
    progress = new fluent::ProgressBar();
    progress->setRange(0, 100);
    progress->setValue(0);
    detail = new fluent::CaptionLabel();
    cancel_button = new fluent::PushButton(u"取消下载"_s);
    connect(cancel_button, &QPushButton::clicked, this, &DownloadDialog::cancelRequested);
    layout->addWidget(heading);
    layout->addWidget(status);
    layout->addWidget(progress);
    layout->addWidget(detail);
    layout->addWidget(cancel_button);
}

void DownloadDialog::set_progress(qint64 received, qint64 total)
{
    if (total > 0) {
        // For example, 3 MiB of 12 MiB gives 25. The clamp keeps the bar in range when more
        // arrives than was announced.
        const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(total);
        progress->setValue(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
        detail->setText(megabytes(received) + u" MB / "_s + megabytes(total) + u" MB"_s);
    } else {
        // With no known length the bar rests at 0 and only the amount received is shown.
        progress->setValue(0);
        detail->setText(u"已下载 "_s + megabytes(received) + u" MB"_s);
    }
}

void DownloadDialog::reject()
{
    emit cancelRequested();
}

}  // namespace tamsel
