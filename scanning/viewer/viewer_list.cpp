// The document list of the viewer frame: filling, columns, sort, focus and the delayed
// loading of the focused document.

#include "scanning/viewer/viewer_frame.h"

#include "scanning/viewer/viewer_observer.h"

#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "scanning/links/document_lists.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/document_order.h"

#include <QAction>
#include <QScrollArea>
#include <QToolButton>
#include <QLabel>
#include <QGroupBox>
#include <QStackedWidget>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QMenu>
#include <QFrame>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace zeter::scanning {

namespace {

// Fills the in-memory table kbmPreview with documents, spreads its columns over two views, sorts
// it and starts the loading of the focused document. PripraviPrikaz drives this: it stores the
// options, goes through ShowUnclassified and LoadDocumentList, applies the remembered sort and
// focuses the current row. ds_kbmPreviewDataChange answers a change of row by restarting a timer,
// and tmrPreviewTimer then hands the document to the viewer. kbmPreviewCp keeps the ordinary list
// while unclassified documents are shown. The options must be stored before a load, because
// LoadDocumentList builds the columns from them.
int int_setting(const QString& name, int fallback) {
    return read_setting(QString(), name, fallback).toInt();
}

}  // namespace

// The lookup ignores case, but the fallback keeps the case of the given name: "leto" becomes
// "Leto", "ID_DELAVEC" becomes "Delavec", and a name without a rule, such as "Moj_Podatek",
// becomes "Moj Podatek".
QString TfrmSkenOgled2::ColumnCaption(const QString& field, const memdata::MemDataset*) {
    const QString f = field.toUpper();
    static const QMap<QString, QString> captions = {
        {"DATOTEKA", "Datoteka"}, {"OPOMBA", "Opomba"},      {"ID_DOK", "Id Dok."}, {"STEVILKA", "Številka"},
        {"STEVILKA2", "Štev(2)"}, {"MESEC", "Mesec"},         {"LETO", "Leto"},      {"CRTNA_KODA", "Koda"},
        {"POVEZAN", "Povez."},    {"ZAPOREDNA", "Zap.št."},   {"IME_PROGRAMA", "Program"}};
    if (captions.contains(f)) return captions.value(f);
    if (f.contains(QLatin1String("DELAVEC"))) return QStringLiteral("Delavec");
    return QString(field).replace(QLatin1Char('_'), QLatin1Char(' '));
}

void TfrmSkenOgled2::prepare_display(db::Dataset& documents, const DocumentListOptions& o) {
    PripraviPrikaz(&documents, o);
}

int TfrmSkenOgled2::document_list_column_count() const { return dok_model_->columnCount(); }

// This name is the key under which the sort is remembered, so each host window keeps its own. A
// window without an object name falls back to its class name, and a frame that is itself the
// window uses its own object name.
QString TfrmSkenOgled2::owner_form_name() const {
    const QWidget* w = window();
    if (w == this || !w) return objectName();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Follows the order of the model's columns, including those hidden in one of the two views, and
// leaves out columns that do not map to a field of kbmPreview. apply_remembered_sort passes the
// result on as candidate sort fields.
QStringList TfrmSkenOgled2::column_fields() const {
    QStringList fields;
    for (int c = 0; c < dok_model_->columnCount(); ++c) {
        const int f = dok_model_->field_of_column(c);
        if (f >= 0 && f < kbmPreview.field_count()) fields << kbmPreview.field_def(f).name;
    }
    return fields;
}

void TfrmSkenOgled2::PripraviPrikaz(db::Dataset* data, const DocumentListOptions& options) {
    const auto& [columns, mape, best_fit, nerazvrscene, silent, collapse_mape] = options;
    // Kept in members because a later LoadDocumentList, for example one that restores the list
    // after the unclassified documents, needs the same layout without the options at hand.
    FStolpci = columns;
    FMape = mape;
    FBestFit = best_fit;
    CollapseMape = collapse_mape;
    QAction* izberi = action(QStringLiteral("actIzberi"));
    izberi->setText(scKeyPovezi + QStringLiteral(" Poveži"));
    izberi->setShortcut(QKeySequence(scKeyPovezi, QKeySequence::PortableText));
    // An empty key leaves both navigation actions untouched; scKeyNaprej alone decides for the
    // pair.
    if (!scKeyNaprej.isEmpty()) {
        QAction* nazaj = action(QStringLiteral("actNazaj"));
        nazaj->setShortcut(QKeySequence(scKeyNazaj, QKeySequence::PortableText));
        nazaj->setText(scKeyNazaj + QStringLiteral(" <- Nazaj"));
        nazaj->setVisible(true);
        QAction* naprej = action(QStringLiteral("actNaprej"));
        naprej->setShortcut(QKeySequence(scKeyNaprej, QKeySequence::PortableText));
        naprej->setText(scKeyNaprej + QStringLiteral(" Naprej ->"));
        naprej->setVisible(true);
    }
    if (!scKeyPoveziPrevDok.isEmpty()) {
        QAction* prev = action(QStringLiteral("actPoveziPrevDok"));
        prev->setShortcut(QKeySequence(scKeyPoveziPrevDok, QKeySequence::PortableText));
        prev->setText(scKeyPoveziPrevDok + QStringLiteral(" Poveži s prejšnjim"));
        prev->setVisible(true);
    }
    gridDok->setEnabled(false);
    fixedView->setEnabled(false);
    // Must come before the load below: with nerazvrscene false it may put the saved list back into
    // kbmPreview, and the caller's data then has to replace that list.
    ShowUnclassified(nerazvrscene, silent);
    if (!nerazvrscene && data) LoadDocumentList(*data);
    // The ordinary list is always sorted; the unclassified one only while the setting is not 0,
    // and it counts as 1 when absent.
    if (!nerazvrscene || int_setting(QStringLiteral("SKEN_NERAZVRSCENI_UREJENOST_2"), 1) != 0)
        apply_remembered_sort(nerazvrscene);
    gridDok->setEnabled(true);
    fixedView->setEnabled(true);
    Panel4Resize();
    if (kbmPreview.active() && kbmPreview.current_row()) {
        focus_document_row(kbmPreview.position());
        // Called directly so that the document gets its load even if the focus call did not change
        // the current row. A document already on display is recognised there by its id and not
        // loaded again.
        ds_kbmPreviewDataChange();
    }
}

// A manual order wins over the remembered column: the rows are then sorted by ZAPOREDNA with
// ID_DOK settling ties, and the remembered field is ignored. Without one, the remembered field is
// used if remembered_sort_index finds an index for it.
void TfrmSkenOgled2::apply_remembered_sort(bool) {
    if (!kbmPreview.active()) return;
    const RememberedSort sort = parse_remembered_sort(read_remembered_sort(owner_form_name()));
    ColumnDescOrder = sort.descending;
    kbmPreview.first();
    const bool manual = has_manual_order(kbmPreview);
    // Drops the mark of the order that will not be used, so that the headers do not show two sorts
    // at once.
    if (sort.field.compare(QLatin1String("ZAPOREDNA"), Qt::CaseInsensitive) != 0) {
        if (!manual)
            set_sort_mark(QStringLiteral("ZAPOREDNA"), -1);
        else if (!sort.field.isEmpty())
            set_sort_mark(sort.field, -1);
    }
    if (manual) {
        if (kbmPreview.set_index_fields(QStringLiteral("ZAPOREDNA;ID_DOK"))) {
            set_sort_mark(QStringLiteral("ZAPOREDNA"), 0);
            kbmPreview.first();
        }
        return;
    }
    if (sort.field.isEmpty()) return;
    const QString index = remembered_sort_index(kbmPreview, sort.field, column_fields() << fixed_field_);
    if (index.isEmpty()) return;
    // Each field needs its own descending suffix, not just the last: "OPIS;ID_DOK" becomes
    // "OPIS:D;ID_DOK:D".
    QString ordered = index;
    if (ColumnDescOrder) ordered = index.split(QLatin1Char(';')).join(QStringLiteral(":D;")) + QStringLiteral(":D");
    // The mark is set only after the index was accepted, so a refused index does not leave a
    // header claiming that order.
    if (!kbmPreview.set_index_fields(ordered)) return;
    set_sort_mark(sort.field, ColumnDescOrder ? 1 : 0);
    kbmPreview.first();
}

// An order of 1 marks the field descending, 0 ascending, and a negative one removes its mark. Both
// headers are then rebuilt from sort_marks_, so a call that removes nothing still refreshes them.
void TfrmSkenOgled2::set_sort_mark(const QString& field, int order) {
    const QString f = field.toUpper();
    if (order < 0)
        sort_marks_.remove(f);
    else
        sort_marks_.insert(f, order);
    for (QTableView* v : {gridDok, fixedView}) {
        v->horizontalHeader()->setSortIndicatorShown(false);
        for (int c = 0; c < dok_model_->columnCount(); ++c) {
            const int fi = dok_model_->field_of_column(c);
            // A column hidden in this view is skipped, so the mark of the fixed column appears
            // only over fixedView. A header has one indicator; with several marks the last visible
            // marked column gets it.
            if (fi < 0 || v->isColumnHidden(c)) continue;
            const auto it = sort_marks_.constFind(kbmPreview.field_def(fi).name.toUpper());
            if (it == sort_marks_.constEnd()) continue;
            v->horizontalHeader()->setSortIndicatorShown(true);
            v->horizontalHeader()->setSortIndicator(c, *it == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }
}

// Builds one column list for the shared model and then splits it: the fixed column shows only in
// fixedView, the others only in gridDok. The first three characters of GumbCaption choose the
// fixed field, with DATUM_URA as the default.
void TfrmSkenOgled2::InitGridDok(const QStringList& columns, bool, bool best_fit, bool) {
    std::vector<TableColumn> list;
    const QString caption = scanner_settings().GumbCaption.left(3);
    const bool opis_fixed = caption == QLatin1String("#01");
    const bool file_fixed = caption == QLatin1String("#04");
    fixed_field_ = opis_fixed ? QStringLiteral("OPIS") : file_fixed ? QStringLiteral("DATOTEKA") : QStringLiteral("DATUM_URA");
    const QString date_caption = (opis_fixed || file_fixed) ? QStringLiteral("Datum in ura") : QStringLiteral("Datum");
    QStringList used;
    // Fields that the table lacks and repeated fields are dropped, so the first caller decides
    // position and caption. With columns LETO and OPIS the order is DATUM_URA, OPIS, DATOTEKA,
    // LETO, ZAPOREDNA, provided the table has them all.
    auto add = [&](const QString& field, const QString& cap) {
        if (kbmPreview.field_index(field) < 0 || used.contains(field, Qt::CaseInsensitive)) return;
        used << field;
        list.push_back(TableColumn::value(kbmPreview.field_def(kbmPreview.field_index(field)).name, cap));
    };
    add(QStringLiteral("DATUM_URA"), date_caption);
    add(QStringLiteral("OPIS"), QStringLiteral("Koda/Opis"));
    add(QStringLiteral("DATOTEKA"), QStringLiteral("Datoteka"));
    if (!columns.isEmpty()) {
        for (const QString& c : columns) add(c, ColumnCaption(c, &kbmPreview));
    } else {
        for (const db::FieldDef& d : kbmPreview.field_defs()) add(d.name, ColumnCaption(d.name, &kbmPreview));
    }
    add(QStringLiteral("ZAPOREDNA"), QStringLiteral("Zap.št."));
    if (kbmPreview.field_count() > 0) dok_model_->set_columns(std::move(list));
    int fixed_column = -1;
    for (int c = 0; c < dok_model_->columnCount(); ++c) {
        const int f = dok_model_->field_of_column(c);
        const bool is_fixed = f >= 0 && kbmPreview.field_def(f).name.compare(fixed_field_, Qt::CaseInsensitive) == 0;
        if (is_fixed) fixed_column = c;
        gridDok->setColumnHidden(c, is_fixed);
        fixedView->setColumnHidden(c, !is_fixed);
    }
    // Cleared so that apply_remembered_sort does not offer a field that has no column; the second
    // view is hidden as well.
    if (fixed_column < 0) fixed_field_.clear();
    fixedView->setVisible(fixed_column >= 0);
    if (best_fit) GridDokBestFit();
    Panel4Resize();
}

void TfrmSkenOgled2::GridDokBestFit() {
    gridDok->resizeColumnsToContents();
    fixedView->resizeColumnsToContents();
}

// Replaces the content of kbmPreview with a copy of data. The argument must not be kbmPreview
// itself, since that table is closed and stripped of its fields before data is read. The observer
// is detached meanwhile, so the cursor moves of the fill do not count as the user's.
void TfrmSkenOgled2::LoadDocumentList(db::Dataset& data) {
    list_observer_->detached = true;
    kbmPreview.close();
    kbmPreview.clear_field_defs();
    std::vector<db::FieldDef> defs;
    for (db::FieldDef d : data.field_defs()) {
        // Only the copies lose the flag; the source keeps its own definitions.
        d.required = false;
        defs.push_back(d);
    }
    // The grid and the manual order rely on these four fields, so they are added where the source
    // does not deliver them. A field already present in any letter case keeps its own type and
    // size.
    auto ensure = [&](const QString& name, db::FieldType type, int size) {
        for (const db::FieldDef& d : defs)
            if (d.name.compare(name, Qt::CaseInsensitive) == 0) return;
        db::FieldDef d;
        d.name = name;
        d.type = type;
        d.size = size;
        defs.push_back(d);
    };
    ensure(QStringLiteral("DATUM_URA"), db::FieldType::Timestamp, 0);
    ensure(QStringLiteral("OPIS"), db::FieldType::VarChar, 250);
    ensure(QStringLiteral("DATOTEKA"), db::FieldType::VarChar, 250);
    ensure(QStringLiteral("ZAPOREDNA"), db::FieldType::Integer, 0);
    bool ok = kbmPreview.set_field_defs(defs) && kbmPreview.open();
    if (ok) {
        memdata::CopyOptions rows_only;
        // The structure was just built with the added fields; copying the source's structure too
        // would replace it.
        rows_only.structure = false;
        ok = kbmPreview.copy_from(data, rows_only);
    }
    // Taken before first(), so that a further operation on the table cannot replace the message.
    const QString error = ok ? QString() : kbmPreview.last_error();
    kbmPreview.first();
    list_observer_->detached = false;
    dok_model_->reload();
    // A layout of more than three columns is kept on later loads; a smaller or empty one is built
    // anew from the stored options.
    if (dok_model_->columns().empty() || document_list_column_count() <= 3)
        InitGridDok(FStolpci, FMape, FBestFit, CollapseMape);
    else {
        if (FBestFit) GridDokBestFit();
        Panel4Resize();
    }
    if (!ok) show_error(error);
    if (!kbmPreview.active() || kbmPreview.record_count() == 0) EmptyFrame();
}

// Switches between the unclassified documents and the ordinary list. Going in, the current list is
// copied to kbmPreviewCp; coming out, it is loaded back from there and the copy is closed, so a
// second call to come out changes no rows.
void TfrmSkenOgled2::ShowUnclassified(bool show, bool silent) {
    setUpdatesEnabled(false);
    NastaviPnlRazvrscanje(show ? 1 : 2);
    if (!show || FPrikazBtnNerazvrscene) enable(QStringLiteral("actNerazvrscene"), !show);
    if (FPrikazBtnNerazvrscene) {
        enable(QStringLiteral("actDocMoveUp"), !show);
        enable(QStringLiteral("actDocMoveDown"), !show);
        enable(QStringLiteral("actDodajIdDok"), !show);
    }
    if (show) {
        // The copy must be complete before LoadDocumentList below overwrites kbmPreview.
        kbmPreviewCp.close();
        kbmPreviewCp.clear_field_defs();
        if (kbmPreview.field_count() > 0) kbmPreviewCp.copy_from(kbmPreview);
        db::Query query;
        query.set_connection_name(store_connection());
        QString error;
        // A symbol of 1 or more limits the query to that folder; 0 or less asks for all folders.
        const bool opened = FSimbol >= 1 ? query_folder_documents(query, FSimbol, BufRazporejenId, &error)
                                         : query_folder_documents_all(query, BufRazporejenId, &error);
        if (opened && !query.is_empty()) {
            LoadDocumentList(query);
        } else if (opened) {
            // silent suppresses this message only; a failed query is still reported.
            if (!silent) show_info(QStringLiteral("Ni nerazvrščenih dokumentov"));
            setUpdatesEnabled(true);
            // Undoes the switch and restores the saved list. The recursion goes one level deep,
            // because a call with show false never reaches this branch. Updates are enabled first,
            // since the inner call turns them off and on itself.
            ShowUnclassified(false, false);
            return;
        } else {
            show_error(error);
        }
    } else if (kbmPreviewCp.active()) {
        LoadDocumentList(kbmPreviewCp);
        kbmPreviewCp.close();
        kbmPreviewCp.clear_field_defs();
    }
    setUpdatesEnabled(true);
}

void TfrmSkenOgled2::EmptyFrame() {
    if (kbmPreview.active()) kbmPreview.empty_table();
    if (memStrani.active()) memStrani.empty_table();
    // With 0 here, the next focused document with a nonzero id counts as new and is loaded.
    FId_Dok = 0;
    ClearAllImages();
    UrediZavihke(-2, true);
    OmogociObdelave(false);
}

void TfrmSkenOgled2::clear_sort_marks() {
    sort_marks_.clear();
    // An empty field with a negative order removes nothing; the call is made for the redrawing of
    // both headers.
    set_sort_mark(QString(), -1);
}

// A first click sorts ascending, a second on the same column descending, a third ascending again.
// For OPIS the remembered text is thus "OPIS", then "OPIS;DESC", then "OPIS".
// apply_remembered_sort reads it back under the same form name.
void TfrmSkenOgled2::tvDokColumnHeaderClick(const QString& field) {
    if (field.isEmpty() || kbmPreview.field_index(field) < 0) return;
    const QString index = header_click_index(field);
    const auto mark = sort_marks_.constFind(field.toUpper());
    // Has to be read before sort_marks_ is cleared below, as the old mark is what tells a repeated
    // click.
    ColumnDescOrder = mark != sort_marks_.constEnd() && *mark == 0;
    QString text = field;
    if (ColumnDescOrder) text += QStringLiteral(";DESC");
    // Sorting by another column gives up the manual order; otherwise apply_remembered_sort would
    // go on preferring it. A failure is shown, and the chosen sort is applied all the same.
    if (has_manual_order(kbmPreview) && field.compare(QLatin1String("ZAPOREDNA"), Qt::CaseInsensitive) != 0) {
        QString error;
        if (!reset_manual_order(kbmPreview, &error)) show_error(error);
    }
    QString ordered = index;
    if (ColumnDescOrder) ordered = index.split(QLatin1Char(';')).join(QStringLiteral(":D;")) + QStringLiteral(":D");
    kbmPreview.set_index_fields(ordered);
    sort_marks_.clear();
    set_sort_mark(field, ColumnDescOrder ? 1 : 0);
    dok_model_->reload();
    write_remembered_sort(owner_form_name(), text);
}

// Reads the row straight from the table's storage, so hovering does not move the cursor and start
// a load. A missing id or file name gives no hint.
QString TfrmSkenOgled2::cell_hint(int row) const {
    const int id_col = kbmPreview.field_index(QStringLiteral("ID_DOK"));
    if (id_col < 0 || row < 0 || row >= int(kbmPreview.rows().size())) return {};
    const db::Row& r = kbmPreview.rows()[std::size_t(row)];
    const QVariant id = r[std::size_t(id_col)];
    if (!id.isValid() || id.isNull()) return {};
    QString file;
    const int file_col = kbmPreview.field_index(QStringLiteral("DATOTEKA"));
    if (file_col >= 0) file = r[std::size_t(file_col)].toString().trimmed();
    // For the document whose pages are loaded, the name of the current page replaces the one from
    // the list.
    if (memStrani.active() && memStrani.current_row() &&
        memStrani.field(QStringLiteral("ID_DOK")).as_integer() == id.toLongLong())
        file = memStrani.field(QStringLiteral("NAZIV_DATOTEKE")).as_string().trimmed();
    if (file.isEmpty()) return {};
    // Both separators are cut in turn: "a/b\scan.pdf" becomes "b\scan.pdf" and then "scan.pdf".
    file = file.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    return QStringLiteral("Id-Dok: ") + id.toString() + QStringLiteral("; Datoteka: ") + file;
}

void TfrmSkenOgled2::focus_document_row(int row) {
    if (row < 0 || row >= dok_model_->rowCount()) return;
    int column = 0;
    // The current cell must lie in a visible column, and column 0 is often the fixed one, which
    // gridDok hides.
    for (int c = 0; c < dok_model_->columnCount(); ++c)
        if (!gridDok->isColumnHidden(c)) {
            column = c;
            break;
        }
    gridDok->selectionModel()->setCurrentIndex(dok_model_->index(row, column),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TfrmSkenOgled2::focused_document_row() const {
    const QModelIndex current = gridDok->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TfrmSkenOgled2::NaslednjiDokument(int ix) {
    if (!kbmPreview.active() || !kbmPreview.current_row()) return;
    const int target = next_document_index(kbmPreview.position(), kbmPreview.record_count(), ix);
    // A negative target means there is nothing further in that direction, and the focus stays
    // where it is.
    if (target < 0) {
        show_info(QStringLiteral("Ste na zadnjem dokumentu"));
        return;
    }
    focus_document_row(target);
}

void TfrmSkenOgled2::PrejsnjiDokument(int ix) {
    if (!kbmPreview.active() || !kbmPreview.current_row()) return;
    const int target = previous_document_index(kbmPreview.position(), ix);
    if (target < 0) {
        show_info(QStringLiteral("Ste na prvem dokumentu"));
        return;
    }
    focus_document_row(target);
}

// Being the plain negation of VecDokumentov, this is also true for a closed or empty list.
bool TfrmSkenOgled2::EnDokument() { return !VecDokumentov(); }

bool TfrmSkenOgled2::VecDokumentov() {
    return kbmPreview.active() && kbmPreview.current_row() && kbmPreview.record_count() > 1;
}

void TfrmSkenOgled2::SkrijDokumente() {
    PanDokumenti->hide();
    pnlGrid->hide();
    btnExpandGrid->hide();
    ToolbarRefresh();
}

// Schedules the load of the focused document instead of doing it at once. The page to go to is
// reset even while NeNalagajPreview suppresses the rest.
void TfrmSkenOgled2::ds_kbmPreviewDataChange() {
    FStran_goto = 0;
    if (NeNalagajPreview) return;
    if (kbmPreview.active() && kbmPreview.current_row()) {
        const int id = int(kbmPreview.field(QStringLiteral("ID_DOK")).as_integer());
        if (id != FId_Dok) {
            if (FTblBAR.active() && FTblBAR.field_index(QStringLiteral("ID_DOK")) >= 0)
                FTblBAR.locate(QStringLiteral("ID_DOK"), {id});
            // Restarting the timer drops the pending load, so when the user runs quickly through
            // the list only the row where he stops is loaded.
            tmrPreview.stop();
            tmrPreview.start();
            // FLastIdDok is shared with DS_StraniDataChange, so the callback runs once for a
            // change, whichever table noticed it first.
            if (id != FLastIdDok) {
                FLastIdDok = id;
                if (OnDocumentChange) OnDocumentChange(id);
            }
            return;
        }
    }
    Panel4Resize();
}

// Reads the row again rather than remembering an id, because the cursor may have moved since the
// timer was started.
void TfrmSkenOgled2::tmrPreviewTimer() {
    tmrPreview.stop();
    if (!kbmPreview.active() || !kbmPreview.current_row()) return;
    setUpdatesEnabled(false);
    const int id = int(kbmPreview.field(QStringLiteral("ID_DOK")).as_integer());
    const QString barcode = kbmPreview.field(QStringLiteral("CRTNA_KODA")).as_string().trimmed();
    if (EMerkoPriloge && cloud_pages) {
        // This table lives only to the end of the block, so the viewer must be done with the
        // pointer when the call returns. If the callback yields no pages, the call is skipped and
        // the display stays as it was.
        memdata::MemDataset pages(QStringLiteral("memStraniEMerko"));
        if (cloud_pages(int(kbmPreview.field(QStringLiteral("ZAPOREDNA")).as_integer()), pages))
            show_document_in_viewer(*this, barcode, id, &pages, 0, {.change_page = true, .first_pdf = true});
    } else {
        show_document_in_viewer(*this, barcode, id, nullptr, FStran, {.change_page = true, .first_pdf = true});
    }
    if (memStrani.active()) RefreshLabels();
    setUpdatesEnabled(true);
    if (AutoCollapseGrid) CollapseGridDok();
}

}  // namespace zeter::scanning
