#pragma once
// Tvf_prazna: the base form of dialogs and entry forms (a QDialog). Everything it adds
// is in FormServices; see there how a form is written.

#include "forms/base/form_services.h"

#include <QDialog>

namespace zeter {

class Tvf_prazna : public QDialog, public FormServices {
    Q_OBJECT

public:
    explicit Tvf_prazna(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~Tvf_prazna() override;

    // Closing through accept(), reject() or the window's close button runs FormCloseQuery
    // and FormClose first; a refused close keeps the dialog open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Esc does not close the form by itself: forms bind vc_keyEscape.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool in_done_ = false;
};

}  // namespace zeter
