#pragma once

// The main window stand-in for the search and settings pages, and archived photos made from small generated images.

#include "../support/fake_owner.h"
#include "core/sqlite.h"
#include "core/text.h"
#include "photo/photo_workflow.h"
#include "shell/search_page.h"
#include "shell/settings_page.h"

#include <QDir>
#include <QImage>

namespace tamsel::test {

// The shared fake owner with the search and settings pages built on it.
class PagesOwner final : public FakeOwner {
public:
    PagesOwner() : FakeOwner(QStringLiteral("settings"))
    {
        window.resize(1100, 800);
        on_refresh = [this] {
            if (search) search->refresh_search();
        };
    }

    ~PagesOwner() override
    {
        // Pages first (the search page waits for its audit); the workflows go with the base.
        delete settings_page_obj;
        delete search;
    }

    SearchPage& build_search()
    {
        search = new SearchPage(*this);
        return *search;
    }

    SettingsPage& build_settings()
    {
        settings_page_obj = new SettingsPage(*this, *search, [this](const Archive& a) { set_archive(a); });
        settings_widget = settings_page_obj->page();
        return *settings_page_obj;
    }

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

    QString absolute(const PhotoRecord& record) { return archive().root + u'/' + record.path; }

    SearchPage* search = nullptr;
    SettingsPage* settings_page_obj = nullptr;

private:
    int images_ = 0;
};

}  // namespace tamsel::test
