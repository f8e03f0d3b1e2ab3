/*
 * Works out what a dialog row shows or starts with from plain values alone, keeping no state. The
 * folder and file functions share one test of whether the lock rules a path out; a blank path
 * passes it, so blank folders are caught later, in initial_folder.
 */
#include "paramdialog/model/row_rules.h"

#include "core/files/folder_access.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace zeter {

namespace {

QString item_prefix(int k, const QString& item) {
    if (k <= 9) return QString::number(k);
    // 10 + 55 is 65, "A", and 35 + 55 is 90, "Z".
    if (k <= 35) return QString(QChar(k + 55));
    return item.left(1).toUpper();
}

bool outside_working(const QString& path, const FolderContext& ctx) {
    return ctx.block && !path.trimmed().isEmpty() && !path_inside_folder(path.trimmed(), ctx.working);
}

}  // namespace

QStringList numbered_items(const QStringList& items, bool stevilcenje, bool zacni_z_niclo) {
    QStringList shown;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].isEmpty()) continue;
        if (!stevilcenje) {
            shown << items[i];
            continue;
        }
        // The number follows the position in the full list: "a", "", "c" counted from one gives "1
        // - a" and "3 - c".
        const int k = zacni_z_niclo ? i : i + 1;
        shown << item_prefix(k, items[i]) + QStringLiteral(" - ") + items[i];
    }
    return shown;
}

int check_box_lines(int caption_width, int wrap_width, bool wrap_text) {
    if (wrap_width <= 0 || (!wrap_text && caption_width <= wrap_width)) return 1;
    // With a wrap width of 100, a caption of 200 gives 1.5, rounded to 2, and one of 300 gives
    // 2.5, also rounded to 2: three lines each.
    return int(std::nearbyint(double(caption_width) / wrap_width - 0.5)) + 1;
}

std::optional<int> suggest_range_to(int from, int from_on_enter, int to) {
    if (from == from_on_enter) return std::nullopt;
    if (to != 0 && to != from_on_enter) return std::nullopt;
    return from;
}

QString locked_folder_replaced(const QString& init, const FolderContext& ctx) {
    return outside_working(init, ctx) ? ctx.working : init;
}

QString initial_folder(const QString& init, const FolderContext& ctx, bool local_rule) {
    QString folder = locked_folder_replaced(init, ctx);
    if (folder.trimmed().isEmpty() || !(ctx.usable ? ctx.usable(folder) : QFileInfo(folder).isDir()))
        folder = ctx.working;
    // Comes last, so it also applies to a short folder that passed the lock and the usability
    // test.
    if (local_rule && ctx.offer_local && folder.size() <= 3) folder = ctx.working;
    return folder;
}

QString initial_file(const QString& init, const FolderContext& ctx) {
    if (!outside_working(init, ctx)) return init;
    const QString name = QFileInfo(init).fileName();
    if (name.isEmpty()) return {};
    return QDir(ctx.working).filePath(name);
}

}  // namespace zeter
