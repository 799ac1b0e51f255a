#pragma once

// The modal dialog shown while an installer downloads: a heading, a fixed status line, the progress bar, the amount
// downloaded and "取消下载". Esc and the close button ask for the cancellation too; the dialog closes only when its
// owner closes it.

#include <QDialog>
#include <QString>

namespace fluent {
class BodyLabel;
class CaptionLabel;
class ProgressBar;
class PushButton;
class StrongBodyLabel;
}  // namespace fluent

namespace tamsel {

class DownloadDialog final : public QDialog {
    Q_OBJECT

public:
    explicit DownloadDialog(const QString& version_text, QWidget* parent = nullptr);

    // Byte counts as the download reports them; total <= 0 means the length is not known.
    void set_progress(qint64 received, qint64 total);

    // Only asks for the cancellation; the dialog stays open.
    void reject() override;

    fluent::StrongBodyLabel* heading = nullptr;
    fluent::BodyLabel* status = nullptr;
    fluent::ProgressBar* progress = nullptr;
    fluent::CaptionLabel* detail = nullptr;
    fluent::PushButton* cancel_button = nullptr;

signals:
    void cancelRequested();
};

// Bytes as mebibytes with one decimal ("5.0", "11.4").
QString megabytes(qint64 bytes);

}  // namespace tamsel
