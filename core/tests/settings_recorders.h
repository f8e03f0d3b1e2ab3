#pragma once
// What the settings code reports while a test runs: its error boxes and Qt's warnings.
// A test clears both before it starts and installs the recorders.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace zeter::test {

struct RecordedBox {
    QString text;
    QString caption;
};
inline std::vector<RecordedBox> g_boxes;
inline void record_box(const QString& text, const QString& caption) { g_boxes.push_back({text, caption}); }

inline QStringList g_warnings;
inline void record_message(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtWarningMsg)
        g_warnings << msg;
}

}  // namespace zeter::test
