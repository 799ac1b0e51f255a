#pragma once

// A thread that runs until the test releases it: a worker that is busy for as long as the test needs.

#include <QSemaphore>
#include <QThread>

namespace tamsel::test {

class BusyThread final : public QThread {
public:
    ~BusyThread() override { finish(); }

    void begin()
    {
        start();
        started_.acquire();
    }
    void finish()
    {
        if (isRunning()) {
            release_.release();
            wait();
        }
    }

protected:
    void run() override
    {
        started_.release();
        release_.acquire();
    }

private:
    QSemaphore started_;
    QSemaphore release_;
};

}  // namespace tamsel::test
