// The grid preview's search: a text in the ticked columns of the active view, forwards or
// backwards in the view's row order, letting events run so that Esc or F3 stops it.
#include "printing/gridpreview/form_tiskalnik_grid.h"

#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "grids/cx/cx_grid_view.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>

namespace zeter {

namespace {

// The rows of the view in the order it shows them (groups opened), data rows only.
void collect_rows(const grids::GroupingProxy* proxy, const QModelIndex& parent, std::vector<QModelIndex>& out) {
    // Walks depth first: a group is entered but not listed itself, and a group footer is skipped.
    // The indexes are of column 0, so callers reach another column with siblingAtColumn.
    for (int r = 0; r < proxy->rowCount(parent); ++r) {
        const QModelIndex i = proxy->index(r, 0, parent);
        if (proxy->is_group(i))
            collect_rows(proxy, i, out);
        else if (!proxy->is_group_footer(i))
            out.push_back(i);
    }
}

// Gives logical column numbers in the order the header shows them. Search and scan_record count
// positions in this list, so a column dragged elsewhere is searched at its new place.
std::vector<int> visible_columns(const grids::CxGridView* v) {
    std::vector<int> out;
    for (int visual = 0; visual < v->header()->count(); ++visual) {
        const int c = v->header()->logicalIndex(visual);
        if (!v->isColumnHidden(c))
            out.push_back(c);
    }
    return out;
}

bool param_search_dialog(SearchDialogState& s, const std::function<QString()>& check) {
    std::unique_ptr<TForm_ekran> d = create_param_dialog(QString::fromUtf8("Iskanje poljubnega besedila"));
    if (!d) {
        show_error(QStringLiteral("Iskanje ni na voljo."));
        return false;
    }
    d->dodaj_stran(QStringLiteral("Nastavitve"), true);
    d->add_edit(QStringLiteral("Iskano besedilo"), s.IskanjeTxt, s.IskanjeTxt);
    d->add_label(QStringLiteral(" "));
    d->add_checkbox(QStringLiteral("Iskanje nazaj po preglednici"), s.IskanjeNazaj, s.IskanjeNazaj);
    d->add_checkbox(QString::fromUtf8("Iskanje od začetka preglednice"), s.IskanjeOdZacetka, true);
    d->add_checkbox(QString::fromUtf8("Razlikovanje velikih in malih črk"), s.VelikeMaleCrke, s.VelikeMaleCrke);
    d->add_checkbox(QString::fromUtf8("Prikažem samo zapise, ki ustrezajo pogoju"), s.SamoPogoj, s.SamoPogoj);
    d->dodaj_stran(QStringLiteral("Iskalna polja"));
    // The button ticks or unticks every column; the list is the next row.
    QPointer<QListWidget> columns;
    // The list does not exist yet when the button is made, so the handler takes the pointer by
    // reference and finds it filled in below. With a null pointer a click does nothing.
    d->add_button({}, QString::fromUtf8("Odznači vse"), [&columns](QObject* sender) {
        auto* button = qobject_cast<QAbstractButton*>(sender);
        if (!button || !columns)
            return;
        const bool tick = button->text() == QString::fromUtf8("Označi vse");
        for (int i = 0; i < columns->count(); ++i)
            columns->item(i)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
        button->setText(tick ? QString::fromUtf8("Odznači vse") : QString::fromUtf8("Označi vse"));
    });
    QStringList list = s.captions;
    d->add_checklistbox(QString::fromUtf8("Iščem po poljih: "), list, s.ticks, 300, 150);
    columns = qobject_cast<QListWidget*>(d->zadnji_dodal_kontrola());
    d->set_confirm_check(check);
    return d->ShowModal() != kModalCancel;
}

}  // namespace

// Ticks are kept by field name, so they are looked up through the column's field and not its
// position. The first entry with that name decides; a field missing from buf_polja is not
// searched.
bool Tform_tiskalnik_grid::IsSearchColumn(int column) const {
    const grids::CxGridView* v = active_view();
    if (!v)
        return false;
    const QString field = v->column_field(column);
    for (const SearchField& f : buf_polja)
        if (f.ImePolja == field)
            return f.Iscem;
    return false;
}

// Without case distinction the cell is put in upper case, as Search does with IskanjeStr. Both
// sides must be folded the same way or matches would be missed.
QString Tform_tiskalnik_grid::cell_search_text(const QModelIndex& index) const {
    const QString t = index.data().toString();
    return VelikeMaleCrke ? t : t.toUpper();
}

// A blank search text is refused first, because contains finds an empty text in every cell.
bool Tform_tiskalnik_grid::IsSearchMatch(const QModelIndex& index) const {
    if (IskanjeStr.trimmed().isEmpty() || !index.isValid())
        return false;
    return IsSearchColumn(index.column()) && cell_search_text(index).contains(IskanjeStr);
}

// Looks through one row from left to right and stops at the first hit, which becomes the current
// cell. from_column is a position among the visible columns, not a logical number; one past the
// last finds nothing.
bool Tform_tiskalnik_grid::scan_record(grids::CxGridView* view, const QModelIndex& row, int from_column) {
    const std::vector<int> columns = visible_columns(view);
    for (std::size_t k = static_cast<std::size_t>(std::max(0, from_column)); k < columns.size(); ++k) {
        const int c = columns[k];
        if (!IsSearchColumn(c))
            continue;
        const QModelIndex cell = row.siblingAtColumn(c);
        if (cell_search_text(cell).contains(IskanjeStr)) {
            view->setCurrentIndex(cell);
            view->scrollTo(cell);
            // The next plain search goes on from this hit. IskanjePoteka is cleared before events
            // run, so that a Search called from them does not take the stopping branch.
            StartFromTop = false;
            IskanjePoteka = false;
            QCoreApplication::processEvents();
            show_balloon(QStringLiteral("F3 Naslednji rezultat, Alt+F3 Novo iskanje"),
                         findChild<QWidget*>(QStringLiteral("b_actIskanjeF3")), 1500);
            return true;
        }
    }
    return false;
}

void Tform_tiskalnik_grid::Search(bool new_search) {
    grids::CxGridView* view = active_view();
    if (!view)
        return;
    if (new_search || IskanjeTxt.isEmpty()) {
        IskanjePoteka = false;
        PrekiniIskanje = true;
        const std::vector<int> columns = visible_columns(view);
        // Ticks last from search to search while the number of visible columns stays the same;
        // another number rebuilds the list with everything ticked.
        if (static_cast<int>(columns.size()) != StVidnihPolj) {
            buf_polja.clear();
            for (int c : columns)
                buf_polja.push_back({view->column_field(c), true});
            StVidnihPolj = static_cast<int>(columns.size());
        }
        SearchDialogState s;
        s.IskanjeTxt = IskanjeTxt;
        s.IskanjeNazaj = IskanjeNazaj;
        s.IskanjeOdZacetka = true;
        s.VelikeMaleCrke = VelikeMaleCrke;
        s.SamoPogoj = SamoPogoj;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            s.captions << view->column_caption(columns[i]);
            s.ticks.push_back(i < buf_polja.size() ? buf_polja[i].Iscem : true);
        }
        const auto check = [&s]() -> QString {
            s.IskanjeTxt = s.IskanjeTxt.trimmed();
            if (s.IskanjeTxt.isEmpty())
                return QStringLiteral("Vnesi iskano besedilo!");
            if (std::none_of(s.ticks.begin(), s.ticks.end(), [](bool b) { return b; }))
                return QString::fromUtf8("Označite vsaj en stolpec za iskanje!");
            return {};
        };
        // A dialog set in search_dialog takes the place of the built-in one. A cancel returns
        // before s is copied back, so the last text and options stay.
        const SearchDialog& dialog = search_dialog ? search_dialog : SearchDialog(param_search_dialog);
        if (!dialog(s, check))
            return;
        IskanjeTxt = s.IskanjeTxt.trimmed();
        IskanjeNazaj = s.IskanjeNazaj;
        IskanjeOdZacetka = s.IskanjeOdZacetka;
        VelikeMaleCrke = s.VelikeMaleCrke;
        SamoPogoj = s.SamoPogoj;
        for (std::size_t i = 0; i < buf_polja.size() && i < s.ticks.size(); ++i)
            buf_polja[i].Iscem = s.ticks[i];
        StartFromTop = IskanjeOdZacetka;
        // IskanjeTxt stays as typed for the dialog and the filter, while cells are compared with
        // IskanjeStr: "Bor" without case distinction becomes "BOR".
        IskanjeStr = VelikeMaleCrke ? IskanjeTxt : IskanjeTxt.toUpper();
        view->viewport()->update();
        if (SamoPogoj) {
            std::vector<grids::LikeCondition> like;
            for (const SearchField& f : buf_polja)
                if (f.Iscem && !f.ImePolja.isEmpty())
                    if (const int c = view->column_of_field(f.ImePolja); c >= 0)
                        like.push_back({c, QStringLiteral("%") + IskanjeTxt + QStringLiteral("%")});
            view->set_filter_text({});
            view->proxy()->set_like_filter(std::move(like));
        }
    }
    // Reached when events let through by a running scan call Search again: this call raises the
    // stop flag and returns, and the outer loop ends when it next tests the flag.
    if (IskanjePoteka) {
        PrekiniIskanje = true;
        IskanjePoteka = false;
        return;
    }
    view->setFocus();
    IskanjePoteka = true;
    PrekiniIskanje = false;
    QCoreApplication::processEvents();
    // Events have just run and may have changed the active view, so it is asked for again.
    view = active_view();
    if (!view) {
        IskanjePoteka = false;
        return;
    }
    view->expandAll();
    std::vector<QModelIndex> rows;
    collect_rows(view->proxy(), {}, rows);
    const int n = static_cast<int>(rows.size());
    const QModelIndex current = view->currentIndex();
    int start = -1;
    for (int i = 0; i < n && current.isValid(); ++i)
        if (rows[static_cast<std::size_t>(i)].internalPointer() == current.internalPointer())
            start = i;
    const int remembered = start;
    const int step = IskanjeNazaj ? -1 : 1;
    int at = 0, from_column = 0;
    const bool from_top = StartFromTop;
    if (StartFromTop || start < 0) {
        at = IskanjeNazaj ? n - 1 : 0;
    } else {
        // With cell selection the row of the last hit is finished first: from position 2 in row 5
        // the scan goes on at row 5, position 3, also when going backwards. Otherwise it steps to
        // the neighbouring row, so further hits in the same row are passed over.
        const std::vector<int> columns = visible_columns(view);
        const auto pos = std::find(columns.begin(), columns.end(), current.column());
        if (view->cell_selection() && pos != columns.end()) {
            at = start;
            from_column = static_cast<int>(pos - columns.begin()) + 1;
        } else {
            at = start + step;
        }
    }
    for (; at >= 0 && at < n; at += step, from_column = 0) {
        // Events run at rows 0, 64, 128 and so on, which lets a stop through without the cost at
        // each row.
        if ((at & 63) == 0)
            QCoreApplication::processEvents();
        if (PrekiniIskanje) {
            IskanjePoteka = false;
            return;
        }
        if (scan_record(view, rows[static_cast<std::size_t>(at)], from_column))
            return;
    }
    if (remembered >= 0 && remembered < n)
        view->setCurrentIndex(rows[static_cast<std::size_t>(remembered)].siblingAtColumn(current.column()));
    IskanjePoteka = false;
    // A scan from the start has been through the whole view, so nothing matches at all. One begun
    // elsewhere reports that there are no more, and the flag makes the next plain search start
    // over.
    if (from_top) {
        show_error(QStringLiteral("Noben zapis ne ustreza pogojem iskanja!"));
    } else {
        show_error(QString::fromUtf8("Ni več zapisov s tem pogojem iskanja!"));
        StartFromTop = true;
    }
}

}  // namespace zeter
