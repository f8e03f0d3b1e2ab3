/*
 * Shows an in-memory table as a read-only grid sized to its contents. The constructor does nearly
 * all the work: it maps the listed fields to column indexes, gives the model every field, hides
 * the unlisted ones, moves the rest into the asked order and then derives the window's size from
 * the final widths. Model columns keep the table's field indexes throughout; only the header knows
 * the visible order, so the reading methods translate from visual to logical positions.
 */
#include "admin/listing/list_window.h"

#include "core/memdata/mem_dataset.h"
#include "core/ui/qt/center_form.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/binding/header_widths.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHideEvent>
#include <QTimer>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace zeter {

namespace {

// Captions of the listed fields; the others keep their names (and are hidden).
class CaptionedModel : public DatasetTableModel {
public:
    CaptionedModel(db::Dataset* dataset, std::map<int, QString> captions, QObject* parent)
        : DatasetTableModel(dataset, parent), captions_(std::move(captions)) {}
    // The section is the field's index, not its place on screen, so captions stay right after
    // columns are moved. Other roles go to the base class.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const auto it = captions_.find(section);
            if (it != captions_.end()) return it->second;
        }
        return DatasetTableModel::headerData(section, orientation, role);
    }

private:
    std::map<int, QString> captions_;
};

}  // namespace

// The table must not be null: it is used at once. A column whose field the table lacks is skipped
// in each loop below, without an error.
ListWindow::ListWindow(const QString& title, std::unique_ptr<memdata::MemDataset> table,
                       const std::vector<ListColumn>& columns, QWidget* parent)
    : QDialog(parent), table_(std::move(table)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("ListWindow"));
    // Keyed by field index; it also decides further down which columns are visible.
    std::map<int, QString> captions;
    for (const ListColumn& c : columns) {
        const int i = table_->field_index(c.field);
        if (i < 0) continue;
        captions[i] = c.caption;
    }
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    model_ = new CaptionedModel(table_.get(), captions, this);
    model_->set_read_only(true);
    {
        // Every field stays a column of its own index; the listed ones get their decimals.
        std::vector<TableColumn> all;
        for (int i = 0; i < table_->field_count(); ++i) all.push_back(TableColumn::value(table_->field_def(i).name));
        for (const ListColumn& c : columns)
            if (const int i = table_->field_index(c.field); i >= 0) all[static_cast<std::size_t>(i)].decimals = c.decimals;
        model_->set_columns(std::move(all));
    }
    grid_->setModel(model_);
    // Must follow setModel, which gives the grid a new selection model.
    model_->follow_selection(grid_->selectionModel());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->hide();
    grid_->setAlternatingRowColors(true);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->setDefaultSectionSize(QFontMetrics(grid_->font()).height() + 6);
    footer_ = new QLabel(this);
    footer_->setWordWrap(true);  // a long line of totals must not widen the window past the screen
    footer_->hide();
    layout->addWidget(heading);
    layout->addWidget(grid_);
    layout->addWidget(footer_);

    QHeaderView* header = grid_->horizontalHeader();
    for (int i = 0; i < table_->field_count(); ++i) grid_->setColumnHidden(i, captions.find(i) == captions.end());
    const int char_width = QFontMetrics(grid_->font()).averageCharWidth();
    // The header of a column with a selected row shows its caption in bold.
    QFont header_font = header->font();
    header_font.setBold(true);
    const QFontMetrics header_metrics(header_font);
    const int header_margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                              header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    // Sizes the columns to their contents first, since the loop below reads columnWidth as the
    // least width the contents need.
    grid_->resizeColumnsToContents();
    int total = 0;
    std::size_t place = 0;
    for (const ListColumn& c : columns) {
        const int i = table_->field_index(c.field);
        if (i < 0) continue;
        // The visual index is looked up anew each time because every move shifts other columns.
        // With fields A B C D and the list D, B: moving D to 0 gives D A B C, then B goes from 2
        // to 1 and gives D B A C.
        header->moveSection(header->visualIndex(i), static_cast<int>(place++));
        // The listed width, or more where the contents need it.
        const int width = std::max({c.width * char_width + 12, header_metrics.horizontalAdvance(c.caption) + header_margin,
                                    grid_->columnWidth(i)});
        grid_->setColumnWidth(i, width);
    }
    fit_columns_to_headers(grid_);
    // Summed after the fit above, so that the total counts the final widths.
    for (const ListColumn& c : columns)
        if (const int i = table_->field_index(c.field); i >= 0) total += grid_->columnWidth(i);
    // As wide as the columns need, within the screen's work area, at the middle of it.
    const int frame = 2 * grid_->frameWidth() + layout->contentsMargins().left() + layout->contentsMargins().right() +
                      grid_->verticalScrollBar()->sizeHint().width();
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // Room for 24 rows, at least 480 pixels, at most nine tenths of the work area: rows of 22
    // pixels give 528.
    const int height = std::min(std::max(24 * grid_->verticalHeader()->defaultSectionSize(), 480), area.height() * 9 / 10);
    resize(std::clamp(total + frame, std::min(640, area.width()), area.width() * 9 / 10), height);
    center_form(this, true, true);
    table_->first();
}

ListWindow::~ListWindow() {
    // The model forgets the table before it goes.
    grid_->setModel(nullptr);
    // Members are destroyed before QObject deletes the children, so a model left to its parent
    // would outlive table_ and keep a dangling pointer.
    delete model_;
    model_ = nullptr;
}

// An empty text hides the label, so it takes no room in the layout.
void ListWindow::set_footer(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

QStringList ListWindow::visible_captions() const {
    QStringList out;
    const QHeaderView* header = grid_->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!grid_->isColumnHidden(logical)) out << model_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return out;
}

// Hidden columns are not counted: in the visible order D, B, column 1 is B wherever the hidden
// ones stand. A negative number or one past the last visible column gives an empty text.
QString ListWindow::cell_text(int row, int visible_column) const {
    const QHeaderView* header = grid_->horizontalHeader();
    int seen = 0;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (grid_->isColumnHidden(logical)) continue;
        if (seen++ == visible_column) return model_->data(model_->index(row, logical), Qt::DisplayRole).toString();
    }
    return {};
}

int ListWindow::row_count() const { return model_->rowCount(); }

void ListWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    QWidget* opener = parentWidget() ? parentWidget()->window() : nullptr;
    // A spontaneous hide comes from the window system, such as minimising, and the list is not
    // closed then. An active modal window keeps the keyboard.
    if (event->spontaneous() || !opener || !opener->isVisible() || QApplication::activeModalWidget())
        return;
    // After the hide has let go of the active window.
    QTimer::singleShot(0, opener, [opener] {
        // Checked again when the timer fires, as another window of the program may have become
        // active meanwhile. With opener as the timer's context, the call is dropped if opener is
        // destroyed first.
        if (!QApplication::activeWindow() && opener->isVisible())
            opener->activateWindow();
    });
}

}  // namespace zeter
