#pragma once

// A main window stand-in for the search and settings pages: real settings and archive in a temporary home, pages
// in a plain stack, message bars recorded, dialogs and the desktop answered by a FakeUi; and archived photos made
// from small generated images.

#include "../support/fake_ui.h"
#include "core/archive.h"
#include "core/owner.h"
#include "core/settings.h"
#include "core/sqlite.h"
#include "core/text.h"
#include "fluent/fluent.h"
#include "photo/photo_workflow.h"
#include "shell/search_page.h"
#include "shell/settings_page.h"

#include <QDir>
#include <QImage>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace tamsel::test {

struct Notice {
    QString title;
    QString message;
    bool error = false;
};

class PagesOwner final : public Owner {
public:
    PagesOwner()
        : settings_(home.filePath(QStringLiteral("settings"))),
          archive_(std::make_unique<Archive>(home.filePath(QStringLiteral("archive"))))
    {
        window.resize(1100, 800);
        stack = new QStackedWidget(&window);
    }

    ~PagesOwner() override
    {
        // Pages first (the search page waits for its audit), then the workflows.
        delete settings_page_obj;
        delete search;
        qDeleteAll(flows);
    }

    // The three import workflows in the window's order (their pages come before the search page's here; only
    // their categories matter to these tests).
    void build_workflows()
    {
        flows << new PhotoWorkflow(*this, QStringLiteral("三项竞赛"), QStringLiteral("三项竞赛记录表"),
                                   QStringLiteral("competitionArchive"), QStringLiteral("三项竞赛"));
        flows << new PhotoWorkflow(*this, QStringLiteral("班主任夜自修早读驻班签到表"),
                                   QStringLiteral("班主任夜自修早读驻班签到表"), QStringLiteral("attendanceArchive"),
                                   QStringLiteral("班主任驻班签到"));
        flows << new PhotoWorkflow(*this, QStringLiteral("活动照片"), QStringLiteral("活动照片"),
                                   QStringLiteral("activityPhotoArchive"), QStringLiteral("活动照片归档"), false);
    }

    SearchPage& build_search()
    {
        search = new SearchPage(*this);
        return *search;
    }

    SettingsPage& build_settings()
    {
        settings_page_obj = new SettingsPage(*this, *search, [this](const Archive& a) { set_archive(a); });
        return *settings_page_obj;
    }

    QWidget* window_widget() override { return &window; }

    NavPage page(const QString& name, const QString& title, const QString& subtitle, fluent::FluentIcon,
                 bool bottom) override
    {
        auto* area = new fluent::ScrollArea(stack);
        area->setObjectName(name);
        area->setWidgetResizable(true);
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new fluent::TitleLabel(title, content));
        layout->addWidget(new fluent::BodyLabel(subtitle, content));
        area->setWidget(content);
        stack->addWidget(area);
        pages.append({name, title, subtitle, bottom});
        return {area, layout};
    }

    void notify(const QString& title, const QString& message, bool error) override
    {
        notices.push_back({title, message, error});
    }

    Settings& settings() override { return settings_; }
    Archive& archive() override { return *archive_; }
    QList<PhotoWorkflow*> workflows() const override { return flows; }
    void refresh_search() override
    {
        if (search) search->refresh_search();
    }
    QWidget* settings_page() override { return settings_page_obj ? settings_page_obj->page() : nullptr; }
    ScorePage* score_page() override { return nullptr; }
    void switch_to(QWidget* page) override { stack->setCurrentWidget(page); }
    UiPort& ui() override { return fake_ui; }

    void set_archive(const Archive& archive) { archive_ = std::make_unique<Archive>(archive); }

    // Writes a small image that differs from every other one made here, for Archive::add.
    QString make_image(const QString& name)
    {
        QDir().mkpath(home.filePath(QStringLiteral("sources")));
        const QString path = home.filePath(QStringLiteral("sources/") + name);
        QImage image(6, 6, QImage::Format_RGB32);
        ++images_;
        image.fill(QColor::fromRgb(images_ & 0xff, (images_ >> 8) & 0xff, 77));
        image.save(path);
        return path;
    }

    // Archives one photo and returns its record.
    PhotoRecord add(const QString& day, const QString& category, const DetailsMap& details = {},
                    const QString& note = {}, const QString& name = QStringLiteral("IMG.png"))
    {
        archive().add(make_image(name), day, category, category, QString(), note, details);
        for (const PhotoRecord& r : archive().search())
            if (r.day == day && r.category == category && r.original == name && r.note == strip_ws(note)) return r;
        return {};
    }

    // Runs one statement on the index (bound texts), for records that the program itself would never store.
    void exec(const QString& sql, const QStringList& values = {})
    {
        sqlite::with_connection(archive().db, [&](sqlite::Connection& c) {
            sqlite::Statement s = c.prepare(sql);
            for (int i = 0; i < values.size(); ++i) s.bind(i + 1, values[i]);
            while (s.step()) {
            }
        });
    }

    QString absolute(const PhotoRecord& record) const { return archive_->root + u'/' + record.path; }

    struct PageEntry {
        QString name;
        QString title;
        QString subtitle;
        bool bottom;
    };

    QTemporaryDir home;
    QWidget window;
    QStackedWidget* stack = nullptr;
    QList<PhotoWorkflow*> flows;
    QList<PageEntry> pages;
    std::vector<Notice> notices;
    FakeUi fake_ui;
    SearchPage* search = nullptr;
    SettingsPage* settings_page_obj = nullptr;

private:
    Settings settings_;
    std::unique_ptr<Archive> archive_;
    int images_ = 0;
};

}  // namespace tamsel::test
