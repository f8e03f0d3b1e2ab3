// The compose form's attachments: the list, adding and removing, looking, saving or
// renaming, the archive copy and the attachment password.
#include "forms/dialogs/program_file_dialog.h"
#include "mail/compose/vp_poslji_email.h"

#include "core/files/folder_access.h"
#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/system/clock.h"
#include "core/system/open_with_program.h"
#include "core/ui/messages.h"
#include "forms/dialogs/folder_dialogs.h"
#include "forms/interfaces/param_dialog.h"
#include "printing/pdf/pdf_encryption.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>

namespace zeter {

namespace {

// The local static is built on first use, so it exists whenever the setter or the save loop asks
// for it. It starts empty, and as long as it is empty the real dialog runs.
Tvf_poslji_email::SaveDialogRunner& save_runner() {
    static Tvf_poslji_email::SaveDialogRunner runner;
    return runner;
}

bool is_zip(const QString& name) { return QFileInfo(name).suffix().toUpper() == QLatin1String("ZIP"); }
bool is_pdf(const QString& name) { return QFileInfo(name).suffix().toUpper() == QLatin1String("PDF"); }
bool has_folder(const QString& name) { return name.contains('/'); }

// Opens the copy with its program; a failed open names the attachment as the list shows it.
void open_attachment(const QString& copy, const QString& shown) {
    const OpenResult opened = open_with_program(copy);
    if (!opened.ok)
        show_error(QString::fromUtf8("Priponke \"%1\" ni mogoče odpreti.\r\n%2").arg(QFileInfo(shown).fileName(), opened.error));
}

// Copies source over target through a new file beside it: a failed copy leaves target as it was.
bool replace_file(const QString& source, const QString& target) {
    const QString partial = target + ".part";
    // A leftover partial file has to go first, because QFile::copy refuses to overwrite. Its place
    // beside the target keeps the rename within one folder.
    QFile::remove(partial);
    // The rename replaces target at once: no moment without it, and a failure keeps it.
    if (QFile::copy(source, partial) &&
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile::remove(partial);
    return false;
}

// Encrypts (or decrypts) a PDF in place with P as user and owner password at the level of
// the program parameters; with show its result is told. True when done.
bool pdf_password(const QString& file, const QString& password, bool decrypt, bool show) {
    // The result 1 is the one taken as success; anything else counts as failure.
    return encrypt_pdf_file(file, password, password, show, 0, decrypt) == 1;
}

}  // namespace

// Hands back the runner set before, so that a caller can restore it afterwards.
Tvf_poslji_email::SaveDialogRunner Tvf_poslji_email::set_save_dialog_runner(SaveDialogRunner runner) {
    SaveDialogRunner previous = std::move(save_runner());
    save_runner() = std::move(runner);
    return previous;
}

void Tvf_poslji_email::dodaj_datoteko(const QString& file) { FMail->DodajDatoteko(file); }

// Row numbers in the list equal indexes in ime_datoteke, which the double click and the removal
// rely on. The last row becomes the current one.
void Tvf_poslji_email::refresh_attachment_list() {
    datoteke_list->clear();
    const QStringList& files = FMail->ime_datoteke;
    if (files.isEmpty()) return;
    for (const QString& f : files) datoteke_list->addItem(QFileInfo(f).fileName());
    lbl_datoteka->setText("Datoteka: " + FMail->ImenaDatotek());
    datoteke_list->setToolTip(files.last());
    datoteke_list->setCurrentRow(int(files.size()) - 1);
    bShraniPriloge->show();
    bShraniVArhiv->show();
}

// Opens the temporary copy, not the file named in ime_datoteke; that name serves for the error
// message. ZIP files are not opened.
void Tvf_poslji_email::datoteke_listDblClick(int row) {
    if (row < 0 || row >= FMail->tmp_datoteke.size()) return;
    const QString copy = FMail->tmp_datoteke.at(row);
    if (!is_zip(copy)) open_attachment(copy, FMail->ime_datoteke.value(row, copy));
}

void Tvf_poslji_email::btn_pregledClick() {
    if (btn_pregled->isHidden()) return;
    bool first = true;
    for (qsizetype i = 0; i < FMail->tmp_datoteke.size(); ++i) {
        const QString copy = FMail->tmp_datoteke.at(i);
        if (is_zip(copy)) continue;
        // The pause falls between two opened files, so neither the first one nor a skipped ZIP
        // file costs a wait.
        if (!first) clock().wait_ms(100);
        first = false;
        open_attachment(copy, FMail->ime_datoteke.value(i, copy));
    }
}

void Tvf_poslji_email::btn_dodaj_priponkeClick() {
    QString name;
    if (!open_file_dialog(name, QStringLiteral("Dodaj priponko"))) return;
    if (!folder_access_allowed(name)) return;
    if (!ask_confirmation("Ali zares dodam datoteko " + name + " ?")) return;
    dodaj_datoteko(name);
    // The counter tells how many entries at the end of ime_datoteke were added by hand. The
    // removal and bShraniPrilogeClick subtract it from the list size to find where those entries
    // begin.
    ++FMail->stevilo_rocno_dodanih_datotek;
    refresh_attachment_list();
}

void Tvf_poslji_email::btn_odstrani_priponkeClick() {
    if (datoteke_list->count() == 0) return;
    const int row = datoteke_list->currentRow();
    // A row can be current without being selected, so having a current row is not enough to go on.
    if (row < 0 || !datoteke_list->currentItem() || !datoteke_list->currentItem()->isSelected()) {
        show_warning(QStringLiteral("Izbrana ni nobena priponka !"));
        return;
    }
    TvPosljiEmail& m = *FMail;
    // Without lahko_odstranim_priponko only the entries added by hand may go. With 5 attachments,
    // 2 of them added by hand, the limit is 3: rows 0 to 2 are refused, rows 3 and 4 can be
    // removed.
    if (!lahko_odstranim_priponko && row < m.ime_datoteke.size() - m.stevilo_rocno_dodanih_datotek) {
        show_warning(QString::fromUtf8("Odstranite lahko le ročno dodane priponke !"));
        return;
    }
    if (ask_confirmation("Ali zares odstranim priponko " + m.ime_datoteke.at(row) + " ?")) {
        const QString copy = m.tmp_datoteke.value(row);
        // When both lists name the same file there is no separate copy, and deleting it would
        // destroy the original.
        if (!copy.isEmpty() && copy != m.ime_datoteke.at(row)) QFile::remove(copy);
        m.ime_datoteke.removeAt(row);
        // The two lists are read by the same index, so an entry has to leave both; otherwise the
        // rows after it would open the wrong file.
        if (row < m.tmp_datoteke.size()) m.tmp_datoteke.removeAt(row);
        if (m.stevilo_rocno_dodanih_datotek > 0) --m.stevilo_rocno_dodanih_datotek;
    }
    refresh_attachment_list();
}

// Runs one save dialog for each attachment not added by hand and moves the file to the chosen
// place. A cancelled dialog skips just that attachment. After a move both lists name the new
// place, so later steps work with the moved file.
void Tvf_poslji_email::bShraniPrilogeClick() {
    TvPosljiEmail& m = *FMail;
    const int n = int(m.ime_datoteke.size()) - m.stevilo_rocno_dodanih_datotek;
    if (n <= 0) {
        refresh_attachment_list();
        return;
    }
    const QString data_folder = current_company().direktorij;
    const bool block = folder_block_on();
    const QStringList types = {"HTML datoteke (*.html *.htm)", "PDF datoteke (*.pdf)", "ZIP datoteke (*.zip)",
                               "Vse datoteke (*)"};
    for (int i = 0; i < n; ++i) {
        const QString file = m.ime_datoteke.at(i);
        const QString ext = QFileInfo(file).suffix().toUpper();
        // The number is an index into types and has to follow its order: a suffix "htm" gives 0,
        // "zip" gives 2, and "xml" gives 3, the filter for all files.
        const int type = (ext == "HTML" || ext == "HTM") ? 0 : ext == "PDF" ? 1 : ext == "ZIP" ? 2 : 3;
        QString start = has_folder(file) ? QFileInfo(file).absolutePath() : data_folder;
        if (block && !path_inside_data_folder(start)) start = data_folder;

        QFileDialog dialog(this);
        prepare_file_dialog(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(types);
        dialog.selectNameFilter(types.at(type));
        dialog.setDefaultSuffix(QStringLiteral("html"));
        dialog.setDirectory(start);
        dialog.selectFile(QFileInfo(file).fileName());
        TFileOpenDialogEvents events(&dialog);
        // The handler captures dialog and events by reference, which holds because both live until
        // the end of this pass, longer than the modal run.
        if (block)
            connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, &events](const QString& folder) {
                bool can_change = true;
                events.DatFolderChange(&dialog, folder, can_change);
            });
        const QString target = save_runner() ? save_runner()(dialog)
                               : dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0)
                                                                    : QString();
        if (target.isEmpty()) continue;
        // Whole path names, links and ".." resolved: no prefix compare.
        if (block && !path_inside_data_folder(target)) {
            show_error(QStringLiteral("Nimate dostopa do izbrane mape!"));
            return;
        }
        datoteka_shranjena = true;
        const QString copy = m.tmp_datoteke.value(i);
        // The list opens the temporary copy, so changes made there are carried into the file
        // before it is saved elsewhere.
        if (!copy.isEmpty() && copy != file && QFileInfo(copy).isFile()) replace_file(copy, file);
        const QString source = has_folder(file) ? file : QDir(start).filePath(file);
        // Choosing the file's own place, even with other letter case, must stop here: going on
        // would copy the file over itself and then delete it as the source.
        if (QFileInfo(target).absoluteFilePath().compare(QFileInfo(source).absoluteFilePath(), Qt::CaseInsensitive) ==
            0) {
            m.FBrisemDatoteko = false;
            continue;
        }
        if (!replace_file(source, target)) {
            show_error("Ne morem shraniti datoteke \"" + target + "\"!");
            datoteka_shranjena = false;
            continue;
        }
        m.FBrisemDatoteko = false;
        // The source goes only after the copy to the target has succeeded; this makes saving a
        // move, and a failed copy leaves the source in place.
        QFile::remove(source);
        m.ime_datoteke[i] = target;
        if (!copy.isEmpty() && copy != file) QFile::remove(copy);
        const QString new_copy = QDir(m.FTempPath).filePath(QFileInfo(target).fileName());
        QFile::remove(new_copy);
        // If no new copy can be made, the entry names the target itself. The comparisons of copy
        // and file then see one file and do not delete it as a temporary copy.
        m.tmp_datoteke[i] = QFile::copy(target, new_copy) ? new_copy : target;
    }
    refresh_attachment_list();
}

void Tvf_poslji_email::bShraniVArhivClick() {
    TvPosljiEmail& m = *FMail;
    if (m.ime_datoteke.isEmpty()) return;
    QString folder;
    if (parameter_store_is_open()) folder = program_parameter_text(QStringLiteral("E_MAIL_MAPA_ZA_ARHIV_PRILOG"));
    // With no stored folder, or a blank one, the company's data folder is proposed.
    if (folder.trimmed().isEmpty()) folder = current_company().direktorij;
    QStringList names;
    for (const QString& f : m.ime_datoteke) names << QFileInfo(f).fileName();
    auto dialog = create_param_dialog(QStringLiteral("Shranitev prilog v arhivsko mapo"));
    if (!dialog) return;
    QString chosen = folder;
    dialog->dodaj_text(QStringLiteral("Vse naslednje priloge bom shranil v izbrano arhivsko mapo:"));
    dialog->dodaj_text(QStringLiteral("-"));
    dialog->dodaj_memo(names.join(", ") + ".");
    dialog->dodaj_text(QStringLiteral("-"));
    dialog->dodaj_text(QStringLiteral(" "));
    dialog->add_direktorij(QStringLiteral("Mapa za arhiv prilog"), chosen, folder);
    // Asks again until the folder exists and access to it is allowed; Cancel leaves before
    // anything is stored or copied.
    for (;;) {
        if (dialog->ShowModal() == kModalCancel) return;
        if (!chosen.trimmed().isEmpty() && QFileInfo(chosen).isDir()) {
            // The access check gets the path of a file inside the folder, as it does for an added
            // attachment; no file of that name is created here.
            if (folder_access_allowed(QDir(chosen).filePath(QStringLiteral("x")))) break;
            continue;
        }
        dialog->javi_napako(QStringLiteral("Nastavljena mapa ne obstaja!"), &chosen);
    }
    // Stored before the copying, so the choice is proposed next time even if some files fail.
    if (parameter_store_is_open()) set_program_parameter(QStringLiteral("E_MAIL_MAPA_ZA_ARHIV_PRILOG"), chosen);
    QString target = chosen;
    if (!target.endsWith('/')) target += '/';
    int copied = 0;
    for (int i = 0; i < m.ime_datoteke.size(); ++i) {
        const QString source = m.tmp_datoteke.value(i, m.ime_datoteke.at(i));
        const QString dest = target + QFileInfo(m.ime_datoteke.at(i)).fileName();
        // An attachment that already lies in the archive folder counts as copied without being
        // touched. The others are taken from their temporary copy but keep the file name shown in
        // the list.
        if (QFileInfo(dest).absoluteFilePath() == QFileInfo(source).absoluteFilePath() || replace_file(source, dest))
            ++copied;
    }
    show_info("V mapo za arhiv prilog " + target + "\r\n" + "je bilo od vseh " +
              QString::number(m.ime_datoteke.size()) + " kopiranih " + QString::number(copied) + " prilog.");
    datoteka_shranjena = true;
    refresh_attachment_list();
}

// Decides where the password goes. Several attachments, a single one that is no PDF, or a ticked
// cb_zip put it on the ZIP and tick the box; a lone PDF is encrypted itself. A blank password or
// an empty list changes nothing and returns true. False means that the PDF's temporary copy could
// not be processed.
bool Tvf_poslji_email::apply_attachment_password() {
    const QString p = dbGeslo->text();
    TvPosljiEmail& m = *FMail;
    if (p.trimmed().isEmpty() || m.ime_datoteke.isEmpty()) return true;
    if (m.ime_datoteke.size() >= 2 || !is_pdf(m.ime_datoteke.first()) || cb_zip->isChecked()) {
        cb_zip->setChecked(true);
        m.FZipGeslo = p;
        return true;
    }
    const QString file = m.ime_datoteke.first();
    const QString copy = m.tmp_datoteke.value(0, file);
    // With one file under both names, a second pass would encrypt or decrypt the same file twice.
    const bool other = copy != file;
    // FPdfGeslo holds the password the PDF already carries. The first call finds it empty and just
    // encrypts; a repeated call with the same password skips both blocks; a changed password first
    // decrypts with the old one, then encrypts with the new one.
    if (!m.FPdfGeslo.isEmpty() && m.FPdfGeslo != p) {
        if (!pdf_password(copy, m.FPdfGeslo, true, true)) return false;
        if (other) pdf_password(file, m.FPdfGeslo, true, false);
    }
    if (p != m.FPdfGeslo) {
        // A PDF that cannot be protected is not sent unprotected.
        if (!pdf_password(copy, p, false, true)) return false;
        m.FPdfGeslo = p;
        if (other) pdf_password(file, p, false, false);
    }
    return true;
}

void Tvf_poslji_email::vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers) {
    // With the button hidden the key stays unchanged; otherwise zero marks it as used before the
    // save starts.
    if (bShraniPriloge->isHidden()) return;
    key = 0;
    bShraniPrilogeClick();
}

void Tvf_poslji_email::vc_keyF6(QObject*, quint16& key, Qt::KeyboardModifiers) {
    if (bShraniVArhiv->isHidden()) return;
    key = 0;
    bShraniVArhivClick();
}

}  // namespace zeter
