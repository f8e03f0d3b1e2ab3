/*
 * Edits the items of one copy in buf_postavke, a working vector that the caller takes back or
 * drops. Element 0 is spare, so grid row r shows element r + 1, and a change of the vector is
 * followed by fill_grid to keep the two in step. F2 and Enter open the item form and move its
 * folder, flag and masks into a rec_postavka, while number, name, archive and temp value come from
 * the constructor. F9 confirms by setting izhod to 0.
 */
#include "backup/copies/form_kopija_vnos.h"

#include "backup/copies/copy_grid.h"
#include "backup/copies/form_kopija_postavka_vnos.h"
#include "core/ui/messages.h"
#include "forms/controls/vctrl_grid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeter {

Tform_kopija_vnos::Tform_kopija_vnos(QWidget* parent, bool new_copy, int number, const QString& name,
                                     const QString& archive, int temp, const rec_kopije& items)
    : Tvf_prazna(parent),
      nov_vnos(new_copy),
      zaporedna(number),
      v_zacasen_dir(temp),
      ime_kopije(name),
      zip_datoteka(archive),
      buf_postavke(items) {
    setObjectName(QStringLiteral("form_kopija_vnos"));
    setWindowTitle(QStringLiteral("Vnos kopije \"%1\"").arg(name));
    // Element 0 must exist even when the default empty list was passed, as the loops and the
    // caller's begin() + 1 count on it. For a new copy resize(1) also drops any items that came
    // along.
    if (buf_postavke.empty() || nov_vnos) buf_postavke.resize(1);
    grid = new TVCtrlGrid;
    grid->setObjectName(QStringLiteral("grid"));
    setup_copy_grid(grid,
                    {QStringLiteral("Direktorij"), QStringLiteral("Poddirektoriji"), QStringLiteral("Vključene datoteke"),
                     QStringLiteral("Izključene datoteke")},
                    QStringLiteral("CCCC"));
    auto button = [](const char* object, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(object));
        b->setAutoDefault(false);
        return b;
    };
    b_nov_vnos = button("b_nov_vnos", QStringLiteral("F2 nov vnos"));
    b_popravi = button("b_popravi", QStringLiteral("ENTER popravi"));
    b_brisi = button("b_brisi", QStringLiteral("F7 briši"));
    b_potrdi = button("b_potrdi", QStringLiteral("F9 potrdi"));
    b_prekini = button("b_prekini", QStringLiteral("ESC prekini"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {b_nov_vnos, b_popravi, b_brisi}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(b_potrdi);
    buttons->addWidget(b_prekini);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    resize(720, 300);

    vc_key->bind(vk::F2, this, &Tform_kopija_vnos::vc_keyF2);
    vc_key->bind(vk::Return, this, &Tform_kopija_vnos::vc_keyReturn);
    vc_key->bind(vk::F7, this, &Tform_kopija_vnos::vc_keyF7);
    vc_key->bind(vk::F9, this, &Tform_kopija_vnos::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tform_kopija_vnos::vc_keyEscape);
    const std::pair<QPushButton*, int> keys[] = {
        {b_nov_vnos, vk::F2}, {b_popravi, vk::Return}, {b_brisi, vk::F7}, {b_potrdi, vk::F9}, {b_prekini, vk::Escape}};
    for (const auto& [b, k] : keys) connect(b, &QPushButton::clicked, this, [this, k = k] { press(k); });
    fill_grid();
    fit_copy_form_width(this, grid, 720);
    grid->setFocus();
}

// Starts at element 1. Unlike the copy list, no empty row is added for a new entry; F2 is the way
// to add one.
void Tform_kopija_vnos::fill_grid() {
    std::vector<QStringList> rows;
    for (std::size_t i = 1; i < buf_postavke.size(); ++i) {
        const rec_postavka& p = buf_postavke[i];
        rows.push_back({p.direktorij, p.poddirektorij, p.vkljucene, p.izkljucene});
    }
    fill_copy_grid(grid, rows);
}

std::size_t Tform_kopija_vnos::current_item() const {
    const int row = grid->currentRow();
    // With two items size() is 3: row 1 gives element 2, while row 2 is past the end and gives 0.
    // The test for a negative row is needed because size_t(-1) + 1 wraps to 0, which would pass
    // the size check and read the spare element.
    if (row < 0 || std::size_t(row) + 1 >= buf_postavke.size()) return 0;
    // An item without a folder counts as none, so Enter and F7 leave it alone.
    return buf_postavke[std::size_t(row) + 1].direktorij.isEmpty() ? 0 : std::size_t(row) + 1;
}

void Tform_kopija_vnos::press(int code) {
    quint16 key = static_cast<quint16>(code);
    vc_key->KeyDownCheck(this, key, {});
}

void Tform_kopija_vnos::vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    Tform_kopija_postavka_vnos form(this, true);
    form.exec();
    if (form.izhod != 0) return;
    rec_postavka item;
    // The list is flat, so each item repeats the copy-level values; the copy list later reads them
    // from the copy's first item.
    item.zaporedna = zaporedna;
    item.v_zacasen_dir = v_zacasen_dir;
    item.ime_kopije = ime_kopije;
    item.zip_datoteka = zip_datoteka;
    item.direktorij = form.direktorij;
    item.poddirektorij = form.cb_poddir->isChecked() ? QStringLiteral("DA") : QStringLiteral("NE");
    item.vkljucene = form.vkljucene_str;
    item.izkljucene = form.izkljucene_str;
    buf_postavke.push_back(item);
    fill_grid();
    // Selects the new item: after the first one size() is 2, which gives row 0.
    grid->setCurrentCell(int(buf_postavke.size()) - 2, 0);
}

void Tform_kopija_vnos::vc_keyReturn(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    const std::size_t i = current_item();
    if (i == 0) return;
    // The reference stays valid over exec(): the item form is modal, and nothing is added to or
    // removed from buf_postavke before the fields are written.
    rec_postavka& item = buf_postavke[i];
    // The flag is stored as text and compared exactly, so a value other than "DA" opens with the
    // box unchecked.
    Tform_kopija_postavka_vnos form(this, false, item.direktorij, item.poddirektorij == QLatin1String("DA"),
                                    item.vkljucene, item.izkljucene);
    form.exec();
    if (form.izhod != 0) return;
    // Only the item's own fields are replaced; its number, name, archive and temp value stay as
    // they were.
    item.direktorij = form.direktorij;
    item.poddirektorij = form.cb_poddir->isChecked() ? QStringLiteral("DA") : QStringLiteral("NE");
    item.vkljucene = form.vkljucene_str;
    item.izkljucene = form.izkljucene_str;
    fill_grid();
}

void Tform_kopija_vnos::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    if (!ask_confirmation(QStringLiteral("Ali zares pobrišem?"))) return;
    const std::size_t i = current_item();
    if (i == 0) return;
    // current_item() gives 0 for no item and the handler has stopped on that, so the spare element
    // is never erased.
    buf_postavke.erase(buf_postavke.begin() + std::ptrdiff_t(i));
    fill_grid();
}

void Tform_kopija_vnos::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    preverjam = true;
    // Size 1 means that only the spare element is left. A copy without items could not be kept,
    // because in the caller's flat list a copy exists only through its items.
    if (buf_postavke.size() < 2) {
        show_error(QStringLiteral("Nobena postavka ni vnešena"));
        return;
    }
    // A "no" returns to the form with the entries still there and izhod at -1.
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) return;
    izhod = 0;
    accept();
}

void Tform_kopija_vnos::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // The caller then ignores buf_postavke, so changes made here, deletions included, have no
    // effect on its list.
    izhod = -1;
    reject();
}

}  // namespace zeter
