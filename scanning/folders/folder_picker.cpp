/*
 * Lets the user choose a scan folder from a tree or from two sets of twelve buttons, and hands its
 * code back to the caller. The constructor loads the folder buffer and the two button lists from
 * program parameters; the tree is built from that buffer when the window is shown, and its nodes
 * refer back to it by index. Confirming, a filled shortcut and a recent button all end in the same
 * choosing step, which updates the recent list and closes the window. Changes to shortcuts,
 * display settings and expanded nodes are stored at once, not on confirmation.
 */
#include "scanning/folders/folder_picker.h"

#include "core/settings/program_parameters.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/keys/vc_key.h"
#include "scanning/folders/folder_editor.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zeter::scanning {

namespace {

const QString kShortcuts = QStringLiteral("MAPE_IZBIRA_NASTAVLJENE");
const QString kRecent = QStringLiteral("MAPE_IZBIRA_GUMBI_ZADNJE");
// Indexed by button position, so shortcut 0 gets key 1 and shortcut 9 gets A. The two sets share
// no character, which keeps every Alt key unique among the twenty-four buttons.
const char kShortcutKeys[] = "123456789ABC";
const char kRecentKeys[] = "DEFGHIJKLMNO";

bool show_codes_parameter() {
    QVariant v = false;
    get_program_parameter(QStringLiteral("MAPE_IZBIRA_PRIKAZI_SIFRO"), v);
    return v.toBool();
}

}  // namespace

// Takes at most twelve parts, so the empty thirteenth part left by the closing semicolon is
// ignored. "12; 7;x" gives 12, 7 and ten zeros.
FolderCodes parse_folder_codes(const QString& text) {
    FolderCodes codes{};
    const QStringList parts = text.split(u';');
    for (int i = 0; i < 12 && i < parts.size(); ++i) codes[std::size_t(i)] = parts[i].trimmed().toInt();
    return codes;
}

QString format_folder_codes(const FolderCodes& codes) {
    QString text;
    for (int c : codes) text += QString::number(c) + ";";
    return text;
}

// With recent codes 5, 8, 3 and chosen 3 the result is 3, 5, 8 and zeros. When the list is full
// and the chosen folder is new, the last code drops out; zeros in the old list are skipped, so the
// used codes stay together at the front.
FolderCodes updated_recent_folders(const FolderCodes& recent, int chosen) {
    FolderCodes out{};
    std::size_t n = 0;
    out[n++] = chosen;
    for (int c : recent)
        if (c > 0 && c != chosen && n < out.size()) out[n++] = c;
    return out;
}

// Builds the controls first and loads the data last. IzbranaMapa tells the caller how that went:
// -1 means there is nothing to choose from and the window should not be run.
Tvf_sken_mapa_izbira::Tvf_sken_mapa_izbira(QWidget* parent, int initial_folder)
    : Tvf_n_prazna(parent), InitMapa(initial_folder) {
    setObjectName(QStringLiteral("vf_sken_mapa_izbira"));
    setWindowTitle(QStringLiteral("Skeniranje - Izbira mape"));
    refresh_documents_connection_name();

    gbNastavljene = new QGroupBox(QStringLiteral("Nastavljene bližnjice map"), this);
    gbZadnje = new QGroupBox(QStringLiteral("Zadnje izbrane mape"), this);
    for (int i = 0; i < 12; ++i) {
        auto make = [&](QGroupBox* box, const char* name) {
            auto* b = new QPushButton(box);
            b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i + 1));
            // Push buttons in a dialog are auto-default unless told otherwise, and Enter could
            // then press one of them.
            b->setAutoDefault(false);
            b->installEventFilter(this);
            b->setContextMenuPolicy(Qt::CustomContextMenu);
            return b;
        };
        BtnNastMape[std::size_t(i)] = make(gbNastavljene, "BtnNast");
        BtnZadnjeMape[std::size_t(i)] = make(gbZadnje, "BtnZadnje");
        connect(BtnNastMape[std::size_t(i)], &QPushButton::clicked, this, [this, i] { shortcut_clicked(i); });
        connect(BtnZadnjeMape[std::size_t(i)], &QPushButton::clicked, this, [this, i] { recent_clicked(i); });
        connect(BtnNastMape[std::size_t(i)], &QPushButton::customContextMenuRequested, this,
                [this, i] { button_settings(i, true); });
        connect(BtnZadnjeMape[std::size_t(i)], &QPushButton::customContextMenuRequested, this,
                [this, i] { button_settings(i, false); });
    }
    tv = new QTreeWidget(this);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    // The filter sits on the viewport because an item view receives its mouse events there, not on
    // the tree widget itself.
    tv->viewport()->installEventFilter(this);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() + 2);
    tv->setFont(font);
    connect(tv, &QTreeWidget::itemDoubleClicked, this, [this] { actPotrdiExecute(); });
    connect(tv, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { node_expanded(i, true); });
    connect(tv, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { node_expanded(i, false); });
    pmMape = new QMenu(this);
    pmMape->setObjectName(QStringLiteral("pmMape"));
    actNovaMapa = pmMape->addAction(QStringLiteral("Vnos nove mape"), this, [this] { folder_command(1); });
    actPopraviMapo = pmMape->addAction(QStringLiteral("Popravljanje mape"), this, [this] { folder_command(0); });
    actKopirajMapo = pmMape->addAction(QStringLiteral("Kopiranje v novo mapo"), this, [this] { folder_command(2); });
    tv->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tv, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu commands work on the current node, so the menu stays closed when no folder is
        // selected.
        if (selected_folder() > 0) pmMape->popup(tv->viewport()->mapToGlobal(at));
    });

    btnPotrdi = new QPushButton(QStringLiteral("F9 Potrdi"), this);
    btnPotrdi->setObjectName(QStringLiteral("btnPotrdi"));
    btnIzhod = new QPushButton(QStringLiteral("Esc Izhod"), this);
    btnIzhod->setObjectName(QStringLiteral("btnIzhod"));
    for (QPushButton* b : {btnPotrdi, btnIzhod}) b->setAutoDefault(false);
    connect(btnPotrdi, &QPushButton::clicked, this, [this] { actPotrdiExecute(); });
    connect(btnIzhod, &QPushButton::clicked, this, [this] { actIzhodExecute(); });

    auto* left = new QVBoxLayout;
    left->addWidget(gbNastavljene, 1);
    left->addWidget(gbZadnje, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(tv, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    footer->addWidget(btnPotrdi);
    footer->addWidget(btnIzhod);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(footer);
    resize(820, 560);

    vc_key->bind(vk::F9, this, &Tvf_sken_mapa_izbira::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tvf_sken_mapa_izbira::vc_keyEscape);

    QString error;
    // Both outcomes end the setup, but with different messages: a load that reports an error shows
    // its text, while a load without folders and without an error shows the warning that none are
    // set up.
    if (!load_folder_buffer(BufMape, false, false, &error) || folder_count(BufMape) == 0) {
        IzbranaMapa = -1;
        if (!error.isEmpty()) show_error(error);
        else show_warning(QStringLiteral("Mape za skeniranje še niso nastavljene!"));
        return;
    }
    IzbranaMapa = 0;
    BufNastMape = parse_folder_codes(program_parameter_text(kShortcuts));
    BufZadnjeMape = parse_folder_codes(program_parameter_text(kRecent));
    refresh_captions();
}

Tvf_sken_mapa_izbira::~Tvf_sken_mapa_izbira() = default;

// Puts the key behind an ampersand, so shortcut 0 for a folder named Racuni could read "&1.
// Racuni". Code 0 or a folder that is not in the buffer leaves only the key part. Buffer entries
// are counted from 1.
QString Tvf_sken_mapa_izbira::caption_of(int folder, int index, bool shortcut) const {
    const QString key = QString(QLatin1Char((shortcut ? kShortcutKeys : kRecentKeys)[index]));
    QString name;
    for (int i = 1; i <= folder_count(BufMape); ++i)
        if (folder != 0 && BufMape[std::size_t(i)].Sifra == folder) name = folder_caption(i, BufMape, show_codes_parameter());
    return "&" + key + ". " + name;
}

void Tvf_sken_mapa_izbira::refresh_captions() {
    auto exists = [this](int folder) {
        for (int i = 1; i <= folder_count(BufMape); ++i)
            if (folder != 0 && BufMape[std::size_t(i)].Sifra == folder) return true;
        return false;
    };
    for (int i = 0; i < 12; ++i) {
        BtnNastMape[std::size_t(i)]->setText(caption_of(BufNastMape[std::size_t(i)], i, true));
        BtnZadnjeMape[std::size_t(i)]->setText(caption_of(BufZadnjeMape[std::size_t(i)], i, false));
        // A recent button whose folder is no longer in the buffer is disabled. Shortcut buttons
        // stay enabled even when empty, because clicking an empty one is how it gets its folder.
        BtnZadnjeMape[std::size_t(i)]->setEnabled(exists(BufZadnjeMape[std::size_t(i)]));
    }
}

// Fills the box by columns, six buttons in each. At a pixel ratio of 1, a box of 412 by 318 gives
// buttons of 200 by 50, and button 7 falls in column 1, row 1, at x 208 and y 68.
void Tvf_sken_mapa_izbira::place_buttons(QGroupBox* box, const std::array<QPushButton*, 12>& buttons) {
    const double scale = devicePixelRatioF() > 1.01 ? devicePixelRatioF() : 1.0;
    const int height = int((box->height() - 18) / 6 / scale);
    const int width = int((box->width() - 12) / 2 / scale);
    for (int i = 0; i < 12; ++i) {
        const int column = i / 6, row = i % 6;
        buttons[std::size_t(i)]->setGeometry(column == 0 ? 4 : width + 8, row * height + 18, width, height);
    }
}

// The twelve buttons of a box are in no layout, so they must be placed again whenever the window
// changes size.
void Tvf_sken_mapa_izbira::resizeEvent(QResizeEvent* event) {
    Tvf_n_prazna::resizeEvent(event);
    place_buttons(gbNastavljene, BtnNastMape);
    place_buttons(gbZadnje, BtnZadnjeMape);
}

void Tvf_sken_mapa_izbira::FormShow() {
    Tvf_n_prazna::FormShow();
    // Expanding nodes while the tree is being built emits the same signals as a user's click. The
    // flag makes node_expanded ignore them, so building does not write EXPAND_NODE back to the
    // table.
    PotekaNalaganjeMap = true;
    build_folder_tree(tv, BufMape, InitMapa, true, false);
    PotekaNalaganjeMap = false;
    place_buttons(gbNastavljene, BtnNastMape);
    place_buttons(gbZadnje, BtnZadnjeMape);
    tv->setFocus();
}

// A node carries its 1-based index into BufMape, not the folder code. The tree must therefore be
// rebuilt after the buffer is reloaded, or nodes could point at other folders.
int Tvf_sken_mapa_izbira::selected_folder() const {
    const QTreeWidgetItem* item = tv->currentItem();
    if (!item) return 0;
    const int index = item->data(0, Qt::UserRole).toInt();
    return index > 0 && index <= folder_count(BufMape) ? BufMape[std::size_t(index)].Sifra : 0;
}

// A code of 0 or less is ignored and the window stays open, which covers confirming without a
// selection and an empty recent button.
void Tvf_sken_mapa_izbira::choose(int folder) {
    if (folder <= 0) return;
    IzbranaMapa = folder;
    const FolderCodes recent = updated_recent_folders(BufZadnjeMape, folder);
    // Choosing the folder that already heads the list changes nothing, so the parameter is not
    // written again.
    if (recent != BufZadnjeMape) {
        BufZadnjeMape = recent;
        set_program_parameter(kRecent, format_folder_codes(recent));
    }
    accept();
}

void Tvf_sken_mapa_izbira::actPotrdiExecute() { choose(selected_folder()); }

void Tvf_sken_mapa_izbira::actIzhodExecute() {
    // Leaving with Esc or the exit button hands back the folder the picker was opened with, so the
    // caller's choice is unchanged.
    IzbranaMapa = InitMapa;
    reject();
}

void Tvf_sken_mapa_izbira::shortcut_clicked(int index) {
    // A reference, so that assigning the selected folder below changes the list before it is
    // formatted and stored.
    int& code = BufNastMape[std::size_t(index)];
    if (code == 0) {
        // An empty shortcut takes the selected folder.
        const int selected = selected_folder();
        if (selected <= 0) return;
        code = selected;
        set_program_parameter(kShortcuts, format_folder_codes(BufNastMape));
        refresh_captions();
        return;
    }
    choose(code);
}

// Deletion is offered only on a filled shortcut button. On an empty shortcut or a recent button
// the dialog has just the choice to show folder codes.
void Tvf_sken_mapa_izbira::button_settings(int index, bool shortcut) {
    const bool deleting = shortcut && BufNastMape[std::size_t(index)] != 0;
    std::unique_ptr<TForm_ekran> dialog =
        create_param_dialog(deleting ? QStringLiteral("Brisanje bližnjice mape") : QStringLiteral("Nastavitev bližnjic map"));
    if (!dialog) return;
    bool remove = false;
    const bool codes_before = show_codes_parameter();
    bool codes = codes_before;
    if (deleting) {
        QString caption = BtnNastMape[std::size_t(index)]->text();
        // The caption holds the Alt key marker, so "&3. Racuni" is shown as "3. Racuni" in the
        // checkbox text.
        caption.remove(u'&');
        dialog->add_checkbox("Brisanje bližnjice (" + QString::number(index + 1) + "): " + caption, remove, false);
    }
    dialog->add_checkbox(QStringLiteral("Poleg naziva prikazuj tudi številko mape"), codes, codes_before);
    if (dialog->ShowModal() == kModalCancel) return;
    // Must be stored before the captions are refreshed, because caption_of reads this parameter
    // again.
    set_program_parameter(QStringLiteral("MAPE_IZBIRA_PRIKAZI_SIFRO"), codes);
    if (remove) {
        BufNastMape[std::size_t(index)] = 0;
        set_program_parameter(kShortcuts, format_folder_codes(BufNastMape));
    }
    if (codes != codes_before || remove) {
        // The selection is read before the tree is rebuilt, so that the same folder can be focused
        // afterwards.
        const int focus = selected_folder();
        refresh_captions();
        PotekaNalaganjeMap = true;
        build_folder_tree(tv, BufMape, focus, true, codes);
        PotekaNalaganjeMap = false;
    }
}

// For an edit the folder's present parent is looked up and passed on. For a new folder or a copy
// the selected folder itself is the parent, so the result is placed under it. A result of 0 means
// nothing was written and no reload is needed.
void Tvf_sken_mapa_izbira::folder_command(int mode) {
    const int folder = selected_folder();
    if (folder <= 0) return;
    int parent = folder;
    if (mode == 0)
        for (int i = 1; i <= folder_count(BufMape); ++i)
            if (BufMape[std::size_t(i)].Sifra == folder) parent = BufMape[std::size_t(i)].NadMapa;
    const int written = edit_scan_folder(mode, folder, parent);
    if (written <= 0) return;
    QString error;
    if (!load_folder_buffer(BufMape, false, false, &error)) {
        show_error(error);
        return;
    }
    refresh_captions();
    PotekaNalaganjeMap = true;
    build_folder_tree(tv, BufMape, written, true, false);
    PotekaNalaganjeMap = false;
}

void Tvf_sken_mapa_izbira::recent_clicked(int index) { choose(BufZadnjeMape[std::size_t(index)]); }

// Remembers the open or closed state of a node in its SKEN_MAPA row. If the update fails the error
// is shown, but the node stays as the user left it.
void Tvf_sken_mapa_izbira::node_expanded(QTreeWidgetItem* item, bool expanded) {
    if (PotekaNalaganjeMap || !item) return;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 1 || index > folder_count(BufMape) || BufMape[std::size_t(index)].Sifra == 0) return;
    QString error;
    if (!store_exec(QStringLiteral("update SKEN_MAPA set EXPAND_NODE=? where SIFRA=?"),
                    {{{}, expanded ? 1 : 0}, {{}, BufMape[std::size_t(index)].Sifra}}, {}, &error))
        show_error(error);
}

bool Tvf_sken_mapa_izbira::eventFilter(QObject* watched, QEvent* event) {
    // A folder dragged from the tree onto a shortcut button becomes that shortcut.
    if (watched == tv->viewport()) {
        // The press is only noted here and still reaches the tree, which makes the pressed node
        // current; on release selected_folder therefore gives the dragged folder.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            mouse_down_ = m->button() == Qt::LeftButton;
            drag_start_ = m->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease && mouse_down_) {
            mouse_down_ = false;
            auto* m = static_cast<QMouseEvent*>(event);
            // Horizontal and vertical distance are added, so a move of 4 right and 3 down counts
            // as a drag, while a small slip during a click does not.
            if ((m->position().toPoint() - drag_start_).manhattanLength() >= 6) {
                // Qt sends the release to the widget where the button was pressed, even when the
                // pointer is over a shortcut. The position is therefore taken to screen
                // coordinates and then into each button's own.
                const QPoint global = tv->viewport()->mapToGlobal(m->position().toPoint());
                for (int i = 0; i < 12; ++i) {
                    QPushButton* b = BtnNastMape[std::size_t(i)];
                    if (b->rect().contains(b->mapFromGlobal(global)) && selected_folder() > 0) {
                        BufNastMape[std::size_t(i)] = selected_folder();
                        set_program_parameter(kShortcuts, format_folder_codes(BufNastMape));
                        refresh_captions();
                        // Consumes the release after a successful drop; in the other cases the
                        // event goes on to the base class.
                        return true;
                    }
                }
            }
        }
    }
    return Tvf_n_prazna::eventFilter(watched, event);
}

void Tvf_sken_mapa_izbira::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actPotrdiExecute();
}

void Tvf_sken_mapa_izbira::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actIzhodExecute();
}

// The folders are loaded by the constructor, so their absence is known before the window opens.
// The result is read from IzbranaMapa, not from the return value of exec.
int show_folder_picker(int initial_folder, const QString& caption) {
    Tvf_sken_mapa_izbira picker(nullptr, initial_folder);
    if (picker.IzbranaMapa < 0) return -1;
    if (!caption.isEmpty()) picker.setWindowTitle(caption);
    picker.exec();
    return picker.IzbranaMapa;
}

}  // namespace zeter::scanning
