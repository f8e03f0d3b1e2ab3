/*
 * Wraps one viewer frame in a non-modal window and records how that window was left. The Form
 * methods call their base version first and then add their own step. FormShow and FormClose keep
 * g_shown, which document_viewer_shown reports, in step with shown_. Esc runs
 * actParentPrekiniExecute, which closes from within the program and so passes the filter in
 * closeEvent.
 */
#include "scanning/host/view_sken_window.h"

#include "scanning/commands/frame_commands.h"
#include "scanning/viewer/viewer_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QVBoxLayout>

namespace zeter::scanning {

namespace {

bool g_shown = false;

// A top-level window without the close button of its title bar.
constexpr Qt::WindowFlags kFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;

}  // namespace

bool document_viewer_shown() { return g_shown; }

Tvf_view_sken::Tvf_view_sken(QWidget* owner) : Tvf_n_prazna(owner, kFlags) {
    setObjectName(QStringLiteral("vf_view_sken"));
    setWindowTitle(QStringLiteral("Ogled dokumenta"));
    setModal(false);
    resize(1000, 700);

    frmSkenOgled = new TfrmSkenOgled2(this);
    frmSkenOgled->setObjectName(QStringLiteral("frmSkenOgled"));
    wire_frame_commands(*frmSkenOgled);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frmSkenOgled);

    actParentPrekini = bar().add_action(QStringLiteral("actParentPrekini"), QStringLiteral("ESC Prekini"),
                                        QStringLiteral("Ogled"), QKeySequence(Qt::Key_Escape));
    connect(actParentPrekini, &QAction::triggered, this, &Tvf_view_sken::actParentPrekiniExecute);
}

// A window that was never shown, or has already closed, has shown_ false and leaves the shared
// flag alone.
Tvf_view_sken::~Tvf_view_sken() {
    // Freed by its owner while still on screen: the window is gone all the same.
    if (shown_) g_shown = false;
}

DocumentViewerFrame& Tvf_view_sken::frame() { return *frmSkenOgled; }

void Tvf_view_sken::FormCreate() {
    Tvf_n_prazna::FormCreate();
    SkenIdDok = 0;
    SkenIzhod = 0;
    // Qt hides a visible window when its flags change, so this belongs before the showing.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
}

void Tvf_view_sken::FormShow() {
    Tvf_n_prazna::FormShow();
    g_shown = true;
    shown_ = true;
}

void Tvf_view_sken::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna::FormCloseQuery(CanClose);
    // Fills in 1 only where no reason is set yet; the 2 from Esc stays.
    if (CanClose && SkenIzhod < 1) SkenIzhod = 1;
}

void Tvf_view_sken::FormClose() {
    Tvf_n_prazna::FormClose();
    g_shown = false;
    shown_ = false;
}

void Tvf_view_sken::FormResize() {
    Tvf_n_prazna::FormResize();
    // The pointer is null until the constructor has made the frame.
    if (frmSkenOgled) frmSkenOgled->Panel4Resize();
}

void Tvf_view_sken::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    Tvf_n_prazna::FormKeyDown(key, shift);
    // Clearing the key after the base class has seen it stops Alt+F4 from being handled further.
    if (key == vk::F4 && (shift & Qt::AltModifier)) key = 0;
}

void Tvf_view_sken::actParentPrekiniExecute() {
    // Set before close(), so that FormCloseQuery finds a reason and does not put 1 in its place.
    SkenIzhod = 2;
    close();
}

void Tvf_view_sken::closeEvent(QCloseEvent* event) {
    // The window manager's close (the title bar, Alt+F4) is not a way out of the window.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    Tvf_n_prazna::closeEvent(event);
}

}  // namespace zeter::scanning
