#pragma once
// The keys a base form serves itself: Enter and the arrows move between controls, Home
// and End jump in database grids, F12 opens the calculator and the calendar and runs
// the grid commands. The form binds them to its vc_key and forwards here.

#include "forms/base/control_kind.h"

#include <Qt>

class QWidget;

namespace zeter {

class FormGrids;

class FormKeys {
public:
    FormKeys(QWidget* form, FormKind kind, FormGrids& grids) : form_(form), kind_(kind), grids_(grids) {}

    void enter(quint16& key);
    void arrow(quint16& key, bool next);
    void grid_end(quint16& key, bool last);
    void f12(Qt::KeyboardModifiers shift);

private:
    QWidget* form_;
    FormKind kind_;
    FormGrids& grids_;
};

}  // namespace zeter
