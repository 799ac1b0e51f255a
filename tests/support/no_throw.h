#pragma once

// For a row of a table of cases that expects success: an exception out of the statement fails that row, named by
// QTest, with the exception's text. Left alone, the exception would leave the test function and QTest would end the
// whole program there, naming no row and running none of the rows and tests after it.

#include <QString>
#include <QTest>

#include <exception>

#include "core/error.h"

#define TAMSEL_NO_THROW(...)                                               \
    do {                                                                   \
        bool thrown_ = false;                                              \
        QString what_;                                                     \
        try {                                                              \
            __VA_ARGS__;                                                   \
        } catch (const tamsel::Error& e) {                                 \
            thrown_ = true;                                                \
            what_ = e.message();                                           \
        } catch (const std::exception& e) {                                \
            thrown_ = true;                                                \
            what_ = QString::fromLocal8Bit(e.what());                      \
        }                                                                  \
        if (thrown_) QFAIL(qPrintable(QStringLiteral("threw: ") + what_)); \
    } while (false)
