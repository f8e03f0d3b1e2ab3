#pragma once
// Tvf_prazna_cel: the full-size base form of list, grid and browse windows (a QWidget
// window). Derived forms put their controls on ResizePanel1, which fills the form.
// Everything it adds is in FormServices; see there how a form is written.

#include "forms/base/form_services.h"

#include <QWidget>

namespace zeter {

class Tvf_prazna_cel : public QWidget, public FormServices {
    Q_OBJECT

public:
    explicit Tvf_prazna_cel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~Tvf_prazna_cel() override;

    QWidget* ResizePanel1 = nullptr;

protected:
    QWidget* content_widget() const override { return ResizePanel1; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zeter
