/*
 * Gives stored pages temporary file names, writes them and asks how much to print or send.
 * VrniShellDatoteko takes a name from PridobiImeDatoteke, clears or avoids whatever already has
 * it, and leaves the writing to create_temp_copy. One ShellFileState must serve a whole command,
 * since its start time tells the command's own files from older ones and its counter numbers the
 * clashes. PripraviIzbiro shows the items of print_choice_items and turns the chosen one into a
 * choice of 0, 1 or 2.
 */
#include "scanning/commands/shell_files.h"

#include "core/files/temp_files.h"
#include "forms/interfaces/param_dialog.h"
#include "scanning/commands/temp_copies.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter::scanning {

namespace {

QString with_slash(const QString& folder) {
    QString dir = folder.isEmpty() ? temp_folder() : folder;
    if (!dir.isEmpty() && !dir.endsWith(u'/')) dir += u'/';
    return dir;
}

// Only the last dot of the file name counts: "/tmp/a.b.pdf" with 1 becomes "/tmp/a.b(1).pdf", and
// a name without a dot gets "(1)" at its end.
QString counted(const QString& path, int counter) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    return path.left(path.size() - name.size()) + base + QStringLiteral("(%1)").arg(counter) + ext;
}

}  // namespace

QString PridobiImeDatoteke(const QString& stored_name, const QString& barcode, const QString& page, const QString& folder) {
    const QString name = temp_copy_base_name(stored_name);
    if (name.isEmpty()) return {};
    const QString T = with_slash(folder);
    const QString upper = name.toUpper();
    // Also catches ".tiff". Barcode 12345 and page 3 give "12345_3.tif", whatever the stored name
    // was.
    if (upper.contains(QStringLiteral(".TIF"))) {
        const QString prefix = temp_copy_base_name(barcode + QStringLiteral("_") + page + QStringLiteral(".tif"));
        return prefix.isEmpty() ? QString() : T + prefix;
    }
    // The longer extensions must stand before their beginnings: with .DOC first, "report.docx"
    // would match it and lose the x. Page 2 of that file becomes "report_2.docx".
    for (const char* ext : {".JPG", ".XML", ".DOCX", ".DOC", ".PDF", ".XLSX", ".XLS"}) {
        const QString e = QString::fromLatin1(ext);
        const qsizetype at = upper.indexOf(e);
        if (at >= 0) return T + name.left(at) + QStringLiteral("_") + page + e.toLower();
    }
    return T + name;
}

bool VrniShellDatoteko(const ShellPage& page, ShellFileState& state, TSkenPriponke& file, QString* error,
                       const QString& folder) {
    const QString path = PridobiImeDatoteke(page.file_name, QString::number(page.id_dok), QString::number(page.page), folder);
    if (path.isEmpty()) {
        *error = QStringLiteral("Ime datoteke \"%1\" ni veljavno!").arg(page.file_name);
        return false;
    }
    QString target = path;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(target);
        if (::lstat(native.constData(), &st) == 0) {
            // The file's time is cut to milliseconds, the precision of state.started, before the
            // two are compared.
            const QDateTime written = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
            if (S_ISREG(st.st_mode) && written >= state.started) {
                // Counted from path, not from target, so a second clash gives "a(2).pdf" and not
                // "a(1)(2).pdf". The counter runs on through the command's other files.
                target = counted(path, ++state.counter);
                continue;
            }
            // An older file (or a link someone left): removed, never written through.
            ::unlink(native.constData());
        }
        const QFileInfo info(target);
        QString e;
        const QString written = create_temp_copy(info.fileName(), page.content, &e, info.absolutePath());
        // create_temp_copy evades a taken name by adding its own " (n)", so a different path means
        // that the target was occupied between the check and the writing.
        if (written == target) {
            const int kind = document_file_kind(page.file_name);
            (kind == 1 || kind == 2 ? file.SkenTIF : file.SkenKotPriponka) = written;
            return true;
        }
        if (!written.isEmpty()) QFile::remove(written);  // the name was taken meanwhile: try again
        else {
            *error = e;
            return false;
        }
    }
    *error = QStringLiteral("Za datoteko \"%1\" ni prostega imena v začasni mapi!").arg(path);
    return false;
}

QStringList print_choice_items(const PrintChoiceContext& c, bool printing, int* offset) {
    *offset = 0;
    // "Current page or all pages" is worth asking only with a current page and at least two pages.
    const bool few_pages = !c.has_current_page || c.pages < 2;
    if (c.documents <= 1 && few_pages) return {};
    const QString verb = printing ? QStringLiteral("Tiskaj") : QStringLiteral("Pošlji");
    const QString& C = c.barcode;
    if (c.documents <= 1)
        return {verb + QStringLiteral(" trenutno stran dokumenta ") + C, verb + QStringLiteral(" vse strani dokumenta ") + C};
    // The single-page choice is left out here, so the offset of 1 keeps the meaning of the
    // numbers: index 0 becomes choice 1, index 1 becomes choice 2.
    if (few_pages) {
        *offset = 1;
        const bool multi = c.multi_page_documents && c.multi_page_documents();
        return {verb + QStringLiteral(" trenutno izbrani dokument ") + C,
                verb + (multi ? QStringLiteral(" vse dokumente in strani za trenutno postavko")
                              : QStringLiteral(" vse dokumente za trenutno postavko"))};
    }
    return {verb + QStringLiteral(" trenutno stran za izbrani dokument ") + C,
            verb + QStringLiteral(" vse strani za izbrani dokument ") + C,
            verb + QStringLiteral(" vse dokumente in strani za trenutno postavko")};
}

void PripraviIzbiro(int& choice, bool& canceled, bool printing, const PrintChoiceContext& context) {
    choice = 0;
    canceled = false;
    int offset = 0;
    const QStringList items = print_choice_items(context, printing, &offset);
    // Nothing to choose between: choice stays 0 and canceled false, so the caller goes on without
    // a dialog.
    if (items.isEmpty()) return;
    const QString title = printing ? QStringLiteral("Tiskanje dokumentov") : QStringLiteral("Pošiljanje po elektronski pošti");
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(title);
    if (!dialog) {
        canceled = true;
        return;
    }
    int index = 0;
    dialog->dodaj_text(QStringLiteral(" "));
    dialog->add_radiogroup(title, items, index, 0);
    if (dialog->ShowModal() == kModalCancel) {
        canceled = true;
        return;
    }
    // A negative index counts as the first item. With 4 documents of one page, the second item
    // gives 1 + 1 = 2, all documents.
    choice = std::max(0, index) + offset;
}

}  // namespace zeter::scanning
