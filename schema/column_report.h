#pragma once
// The service reports of the schema tools: fixed-width columns through the report
// object, a caption line and a rule, then one line per row. Without a registered report
// object the report says so and prints nothing.

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace zeter {

class PForm;

class ColumnReport {
public:
    ColumnReport(int output, const QString& title, std::vector<std::pair<QString, int>> columns);
    ~ColumnReport();
    ColumnReport(const ColumnReport&) = delete;
    ColumnReport& operator=(const ColumnReport&) = delete;

    bool ok() const { return report_ != nullptr; }
    void line(const QString& text);
    // The column captions and a rule.
    void header();
    void row(const QStringList& values);
    void finish();

private:
    std::vector<std::pair<QString, int>> columns_;
    std::unique_ptr<PForm> report_;
};

}  // namespace zeter
