#pragma once

// An import workflow whose busy state the test sets, with a real navigation page of the window.

#include "forms/owner.h"

#include <QStringList>
#include <QWidget>

namespace tamsel::test {

class FakeWorkflow final : public ImportWorkflow {
public:
    explicit FakeWorkflow(QWidget* page) : page_(page) {}

    QWidget* import_page() const override { return page_; }
    bool importing() const override { return importing_; }
    bool capture_pending() const override { return capture_; }
    bool camera_connected() const override { return camera_; }
    void stop_camera() override
    {
        ++stop_calls;
        if (!capture_)
            camera_ = false;
    }
    void add_files(const QStringList& paths) override { added.append(paths); }

    bool importing_ = false;
    bool capture_ = false;
    bool camera_ = false;
    int stop_calls = 0;
    QList<QStringList> added;

private:
    QWidget* page_;
};

}  // namespace tamsel::test
