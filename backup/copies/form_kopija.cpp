/*
 * Shows one grid row for each backup copy and turns keys and buttons into edits of buf, the flat
 * item list that the handlers share. Items belong to the same copy when they carry the same
 * zaporedna, and element 0 of buf is spare. The constructor reads the definitions file into buf;
 * an edit changes buf in memory and then calls FillGrid, and Esc saves through SaveDefinitions.
 * The handlers learn their copy from the current grid row, so the grid has to be refilled after a
 * change of buf before the next key.
 */
#include "backup/copies/form_kopija.h"

#include "backup/copies/backup_copy_maker.h"
#include "backup/copies/copy_grid.h"
#include "backup/copies/copy_header_dialog.h"
#include "backup/copies/copy_list.h"
#include "backup/copies/form_kopija_vnos.h"
#include "core/files/folder_access.h"
#include "core/ui/messages.h"
#include "forms/controls/vctrl_grid.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeter {

Tform_kopija::Tform_kopija(QWidget* parent, const QString& definitions) : Tvf_prazna(parent), definitions_(definitions) {
    setObjectName(QStringLiteral("form_kopija"));
    setWindowTitle(QStringLiteral("Kopija"));
    grid = new TVCtrlGrid;
    grid->setObjectName(QStringLiteral("grid"));
    setup_copy_grid(grid,
                    {QStringLiteral("Zaporedna"), QStringLiteral("Ime kopije"), QStringLiteral("Pot arhiva"),
                     QStringLiteral("TMP datoteka")},
                    QStringLiteral("ICCI"));
    auto button = [](const char* object, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(object));
        b->setAutoDefault(false);
        return b;
    };
    b_naredi = button("b_naredi", QStringLiteral("F1 kopiraj"));
    b_nastavi = button("b_nastavi", QStringLiteral("F2 nastavi kopijo"));
    b_popravi = button("b_popravi", QStringLiteral("ENTER popravi"));
    b_brisi = button("b_brisi", QStringLiteral("F7 briši"));
    b_zamenjaj_dir = button("b_zamenjaj_dir", QStringLiteral("&Popravi direktorij"));
    Button1 = button("Button1", QStringLiteral("Kopiranje nastavitev"));
    b_izhod = button("b_izhod", QStringLiteral("ESC izhod"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {b_naredi, b_nastavi, b_popravi, b_brisi, b_zamenjaj_dir, Button1}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(b_izhod);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    resize(760, 320);

    vc_key->bind(vk::F1, this, &Tform_kopija::vc_keyF1);
    vc_key->bind(vk::F2, this, &Tform_kopija::vc_keyF2);
    vc_key->bind(vk::Return, this, &Tform_kopija::vc_keyReturn);
    vc_key->bind(vk::F7, this, &Tform_kopija::vc_keyF7);
    vc_key->bind(vk::Escape, this, &Tform_kopija::vc_keyEscape);
    const std::pair<QPushButton*, int> keys[] = {
        {b_naredi, vk::F1}, {b_nastavi, vk::F2}, {b_popravi, vk::Return}, {b_brisi, vk::F7}, {b_izhod, vk::Escape}};
    // The init-capture copies k: a structured binding cannot be captured by name before C++20, and
    // the keys array is gone by the time a click arrives.
    for (const auto& [b, k] : keys) connect(b, &QPushButton::clicked, this, [this, k = k] { press(k); });
    connect(b_zamenjaj_dir, &QPushButton::clicked, this, [this] { change_header(); });
    connect(Button1, &QPushButton::clicked, this, [this] { duplicate(); });

    // Gives buf its spare element 0 before the read; the loops here start at 1 and count on it.
    buf.resize(1);
    // Only Failed blocks saving later; with another result the file is written on Esc as usual.
    unreadable_ = read_backup_copies(buf, definitions_) == DefinitionsRead::Failed;
    FillGrid();
    fit_copy_form_width(this, grid, 760);
    grid->setFocus();
}

int Tform_kopija::CountCopies() const { return count_copies(buf); }

// A row takes its values from the copy's first item, which works because copy-level values are
// repeated in the copy's items. Two copies with three items each give two filled rows and the
// empty one below them.
void Tform_kopija::FillGrid() {
    std::vector<QStringList> rows;
    for (const rec_postavka& p : copy_rows(buf))
        rows.push_back({QString::number(p.zaporedna), p.ime_kopije, p.zip_datoteka, QString::number(p.v_zacasen_dir)});
    rows.emplace_back();  // the row of a new copy
    fill_copy_grid(grid, rows);
}

bool Tform_kopija::SaveDefinitions() {
    if (unreadable_) {
        show_warning(QStringLiteral("Datoteke %1 ni bilo mogoče prebrati, zato nastavitve kopij niso shranjene.")
                         .arg(definitions_));
        // True tells vc_keyEscape that the form may close. A false here would keep the user in a
        // form that can never save.
        return true;
    }
    QString error;
    if (write_backup_copies(buf, definitions_, &error)) return true;
    show_error(error);
    return false;
}

// The empty last row has no number, toInt() fails on it and the result is 0, on which the handlers
// that use this number stop without a change.
int Tform_kopija::current_number() const {
    bool ok = false;
    const int n = current_cell(grid, 0).toInt(&ok);
    return ok ? n : 0;
}

bool Tform_kopija::AskCopyHeader(CopyHeader& header) {
    // The folder is checked only after the dialog was confirmed, and on the joined path. The
    // header may already be changed when this returns false, so callers must drop it then.
    return ask_copy_header(this, header) && folder_access_allowed(archive_path(header.folder, header.file_name));
}

void Tform_kopija::press(int code) {
    quint16 key = static_cast<quint16>(code);
    vc_key->KeyDownCheck(this, key, {});
}

void Tform_kopija::vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    const QString name = current_cell(grid, 1);
    // The row of a new copy has no name, so F1 does nothing there.
    if (name.isEmpty()) return;
    if (!ask_confirmation(QStringLiteral("Ali zares naredim kopijo \"%1\"?").arg(name))) return;
    // Rows count from 0 and the argument from 1, so the first row passes 1. This equals the
    // zaporedna shown in the row as long as the numbers run 1, 2, 3 without gaps, which the
    // renumbering in vc_keyF7 keeps up. The copy is made from buf, so edits not yet saved count.
    const BackupCopyResult made = make_backup_copy(buf, grid->currentRow() + 1);
    // A failure was already shown; a success says where the copy went.
    if (made.ok)
        show_info(backup_copy_result_line(QStringLiteral("Kopija \"%1\"").arg(name), made));
}

void Tform_kopija::vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    CopyHeader header{QString(), copy_archive_folder(), QStringLiteral("arhiv.zip"), true};
    if (!AskCopyHeader(header)) return;
    // With three copies in the list the new one gets number 4. Its items can then go to the end of
    // buf without a sort.
    Tform_kopija_vnos form(this, true, CountCopies() + 1, header.name, archive_path(header.folder, header.file_name),
                           header.temp ? 1 : 0);
    form.exec();
    if (form.izhod != 0) return;
    // Skips the form's own spare element. begin() + 1 is valid because the form confirms only with
    // at least one item behind it.
    buf.insert(buf.end(), form.buf_postavke.begin() + 1, form.buf_postavke.end());
    FillGrid();
}

void Tform_kopija::vc_keyReturn(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    const int n = current_number();
    if (n == 0) return;
    // The form gets its own vector, again with a spare element 0, so a cancel leaves buf as it
    // was.
    rec_kopije items(1);
    for (std::size_t i = 1; i < buf.size(); ++i)
        if (buf[i].zaporedna == n) items.push_back(buf[i]);
    Tform_kopija_vnos form(this, false, n, current_cell(grid, 1), current_cell(grid, 2), current_cell(grid, 3).toInt(),
                           items);
    form.exec();
    if (form.izhod != 0) return;
    // No renumbering here, since number n must stay free for the edited items. Editing copy 2 of 3
    // leaves 1, 3, the append makes it 1, 3, 2, and the sort restores 1, 2, 3. Without the sort
    // the rows would be out of order.
    remove_copy(buf, n, false);
    buf.insert(buf.end(), form.buf_postavke.begin() + 1, form.buf_postavke.end());
    sort_items(buf, true);
    FillGrid();
}

void Tform_kopija::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    if (!ask_confirmation(QStringLiteral("Ali zares pobrišem?"))) return;
    const int n = current_number();
    if (n == 0) return;
    // Here the gap is closed: when copy 2 of 3 goes, copy 3 becomes copy 2.
    remove_copy(buf, n, true);
    sort_items(buf, true);
    FillGrid();
}

void Tform_kopija::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // When the write fails the form stays open with buf intact, so the edits are not lost and Esc
    // can be tried again.
    if (SaveDefinitions()) accept();
}

void Tform_kopija::change_header() {
    const int n = current_number();
    if (n == 0) return;
    // Splits the stored path for the dialog: "/data/arhiv.zip" gives the folder "/data" and the
    // name "arhiv.zip", and archive_path joins them again below. For "/arhiv.zip" the folder is
    // "/", to which no second slash is added.
    const QFileInfo archive(current_cell(grid, 2));
    CopyHeader header{current_cell(grid, 1), archive.path(), archive.fileName(), current_cell(grid, 3).toInt() != 0};
    if (!AskCopyHeader(header)) return;
    set_copy_header(buf, n, header.name, archive_path(header.folder, header.file_name), header.temp ? 1 : 0);
    FillGrid();
}

void Tform_kopija::duplicate() {
    if (!ask_confirmation(QStringLiteral("Ali zares skopiram nastavitve?"))) return;
    const int n = current_number();
    if (n == 0) return;
    // The duplicate goes in as the last copy, so the ascending order holds without a sort.
    duplicate_copy(buf, n);
    FillGrid();
}

}  // namespace zeter
