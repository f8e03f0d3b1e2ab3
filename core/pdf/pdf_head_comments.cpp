#include "core/pdf/pdf_head_comments.h"

#include <QByteArray>
#include <QFile>

namespace zeter::pdfdetail {

std::string pdf_head_comments(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(64 * 1024);
    std::string out;
    qsizetype pos = 0;
    int line_number = 0;
    while (pos < head.size()) {
        qsizetype end = pos;
        while (end < head.size() && head[end] != '\n' && head[end] != '\r') ++end;
        if (end == head.size()) break;  // a line cut by the read: not part of the head
        const QByteArray line = head.mid(pos, end - pos);
        pos = end + 1;
        if (head[end] == '\r' && pos < head.size() && head[pos] == '\n') ++pos;
        ++line_number;
        if (line_number == 1) {
            if (!line.startsWith("%PDF-")) return {};
            continue;
        }
        if (line.isEmpty()) continue;
        if (!line.startsWith('%') || line.startsWith("%%EOF")) break;
        // The binary comment: high bytes that say the file is binary, no key.
        if (line_number == 2 && !line.contains('=')) continue;
        out.append(line.constData(), static_cast<size_t>(line.size()));
        out.push_back('\n');
    }
    if (!out.empty()) out.push_back('\n');
    return out;
}

}  // namespace zeter::pdfdetail
