#pragma once
// Tvf_view_sken "Ogled dokumenta": the separate window holding one viewer frame over its
// whole client area. It is left through Esc ("ESC Prekini") or closed by its owner; it has
// no close button, and Alt+F4 and the window manager's close do nothing.

#include "forms/interfaces/document_viewer.h"
#include "forms/newgen/vf_n_prazna.h"

class QAction;

namespace zeter::scanning {

class TfrmSkenOgled2;

// document_viewer_shown: true from the showing of a window until it closes.
bool document_viewer_shown();

class Tvf_view_sken : public Tvf_n_prazna, public DocumentViewerWindow {
    Q_OBJECT

public:
    explicit Tvf_view_sken(QWidget* owner = nullptr);
    ~Tvf_view_sken() override;

    // How the window ended: 0 still open, 1 closed in any other way, 2 Esc.
    int SkenIzhod = 0;
    int SkenIdDok = 0;  // the document chosen in a linking window
    TfrmSkenOgled2* frmSkenOgled = nullptr;
    QAction* actParentPrekini = nullptr;

    // DocumentViewerWindow
    QWidget* widget() override { return this; }
    DocumentViewerFrame& frame() override;

    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormClose() override;
    void FormResize() override;
    void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void actParentPrekiniExecute();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool shown_ = false;  // this window set document_viewer_shown and has not cleared it
};

}  // namespace zeter::scanning
