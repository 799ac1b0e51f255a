// How long a page of many rows takes to build and first show with the widget layer, against the same page built
// from plain Qt widgets in the same run: once with Qt's own look, once under the layer's application sheet.
//   QT_QPA_PLATFORM=offscreen bench_fluent_widgets [rows]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

#include "fluent/fluent.h"

namespace {

qint64 measure(int rows, const std::function<void(QVBoxLayout*)>& addRow)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    area.setWidget(content);
    area.resize(1000, 800);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) addRow(layout);
    area.show();
    QApplication::processEvents();
    content->grab();  // polish, lay out and paint everything once
    return timer.elapsed();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;
    fluent::setIconsDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/assets/icons"));
    const QStringList items = {QStringLiteral("扣分"), QStringLiteral("加分"), QStringLiteral("全部周次")};

    auto fluentRow = [&](QVBoxLayout* layout) {
        auto* row = new QHBoxLayout();
        row->addWidget(new fluent::StrongBodyLabel(QStringLiteral("整理班主任驻班签到表")));
        row->addWidget(new fluent::CaptionLabel(QStringLiteral("截止 2026-09-12")));
        row->addWidget(new fluent::LineEdit());
        auto* combo = new fluent::ComboBox();
        combo->addItems(items);
        row->addWidget(combo);
        row->addWidget(new fluent::PushButton(fluent::FluentIcon::SAVE, QStringLiteral("保存")));
        layout->addLayout(row);
    };
    auto plainRow = [&](QVBoxLayout* layout) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(QStringLiteral("整理班主任驻班签到表")));
        row->addWidget(new QLabel(QStringLiteral("截止 2026-09-12")));
        row->addWidget(new QLineEdit());
        auto* combo = new QComboBox();
        combo->addItems(items);
        row->addWidget(combo);
        row->addWidget(new QPushButton(QStringLiteral("保存")));
        layout->addLayout(row);
    };

    measure(20, plainRow);  // warm up fonts and caches
    const qint64 bare = measure(rows, plainRow);
    fluent::setTheme(fluent::Theme::LIGHT);  // installs the layer's style for everything after
    measure(20, fluentRow);
    const qint64 styled = measure(rows, plainRow);
    const qint64 ours = measure(rows, fluentRow);
    auto ratio = [](qint64 a, qint64 b) { return b > 0 ? double(a) / double(b) : 0.0; };
    std::printf(
        "%d rows of 5 widgets: widget layer %lld ms; plain Qt %lld ms (ratio %.2f); plain Qt under the "
        "layer's sheet %lld ms (ratio %.2f)\n",
        rows, static_cast<long long>(ours), static_cast<long long>(bare), ratio(ours, bare),
        static_cast<long long>(styled), ratio(ours, styled));
    return 0;
}
