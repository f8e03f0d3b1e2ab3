#pragma once
// Workbooks read back by the reference readers: openpyxl for XLSX, xlrd (with its
// formatting) for XLS, gnumeric's ssconvert as a cross-check.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeter::test {

// {"sheets": [{"name", "cells": {"A1": {v, fmt, bold, wrap, fill, link}}, "merges",
// "freeze", "widths", "hidden", "heights", "rows"}]}. Empty with *missing set when python3
// or the reader module is not installed; empty with error set when the reader failed.
// With row_limit above 0 only the first row_limit rows and the last row have their cells.
QJsonObject read_workbook(const QString& path, bool* missing, QString* error, int row_limit = 0);

// The cell texts of one sheet of read_workbook, row by row from row 1; missing cells empty.
std::vector<QStringList> sheet_rows(const QJsonObject& sheet);

// The first sheet (or sheet n, 1-based) as CSV through ssconvert; *missing when it is not
// installed.
QString ssconvert_csv(const QString& path, bool* missing, QString* error, int sheet = 1);

}  // namespace zeter::test

// In a test: the workbook. A missing reader fails the test, naming it: scripts/bootstrap
// installs every reader, and a skip would hide a missing install step.
#define READ_WORKBOOK_OR_SKIP(var, path, ...)                                             \
    QJsonObject var;                                                                      \
    {                                                                                     \
        bool missing_ = false;                                                            \
        QString error_;                                                                   \
        var = zeter::test::read_workbook(path, &missing_, &error_ __VA_OPT__(, ) __VA_ARGS__); \
        if (missing_)                                                                     \
            FAIL() << "python3 with openpyxl and xlrd is not installed (scripts/bootstrap)";  \
        ASSERT_FALSE(var.isEmpty()) << error_.toStdString();                              \
    }

// In a test: the first sheet as CSV through ssconvert; a test failure when it is not installed.
#define SSCONVERT_CSV_OR_SKIP(var, path)                                     \
    QString var;                                                             \
    {                                                                        \
        bool missing_ = false;                                               \
        QString error_;                                                      \
        var = zeter::test::ssconvert_csv(path, &missing_, &error_);          \
        if (missing_)                                                        \
            FAIL() << "ssconvert (gnumeric) is not installed (scripts/bootstrap)"; \
        ASSERT_FALSE(var.isEmpty()) << error_.toStdString();                 \
    }
