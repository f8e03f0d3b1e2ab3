/*
 * Builds a window's panel of command buttons and helps with the grid that goes with it.
 * begin_command_panel makes the empty rows, add_panel_button and add_panel_commands fill them, and
 * finish_command_panel comes last, since it measures the filled rows and wraps those too wide for
 * the screen. Each command is a QAction on the window, and its button, if it has one, only
 * triggers that action. The remaining functions make the grid, tell group rows from data rows and
 * work out column widths.
 */
#include "users/admin/command_panel.h"

#include "forms/base/window_frame.h"
#include "forms/interfaces/grid_outputs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QGuiApplication>
#include <QBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace zeter {

// What the window's own layout keeps at each side of the panel.
constexpr int kPanelEdge = 12;

CommandPanel begin_command_panel(QWidget* panel) {
    CommandPanel p;
    p.column = new QVBoxLayout(panel);
    p.column->setContentsMargins(2, 2, 2, 2);
    p.top = new QHBoxLayout;
    p.column->addLayout(p.top);
    // Only a child of panel for now; finish_command_panel puts it in the column, below the top
    // rows and the stretch.
    p.commands = new QWidget(panel);
    p.commands->setObjectName(QStringLiteral("pnlCommands"));
    auto* rows = new QVBoxLayout(p.commands);
    rows->setContentsMargins(0, 0, 0, 0);
    p.row1 = new QHBoxLayout;
    p.row2 = new QHBoxLayout;
    rows->addLayout(p.row1);
    rows->addLayout(p.row2);
    return p;
}

namespace {

// A row of buttons wider than the room goes on in rows below it, each as wide as fits.
void wrap_row(QVBoxLayout* rows, QHBoxLayout* row, int room) {
    // At least one button stays in each row, so a button wider than room cannot keep the loop
    // going. With buttons 100 wide, gaps of 10 and room 250, five buttons end up in rows of two,
    // two and one.
    while (row->count() > 1 && row->sizeHint().width() > room) {
        auto* next = new QHBoxLayout;
        rows->insertLayout(rows->indexOf(row) + 1, next);
        while (row->count() > 1 && row->sizeHint().width() > room) {
            // Taken from the end and put in at the front, the buttons keep their order.
            next->insertItem(0, row->takeAt(row->count() - 1));
            // The size hint is cached and has to be worked out again for the loop's next test.
            row->invalidate();
        }
        row = next;
    }
}

}  // namespace

void finish_command_panel(CommandPanel& panel) {
    // Every button whole within the screen's work area, beside the window's frame.
    QWidget* window = panel.commands->window();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QMargins m = panel.column->contentsMargins();
        const int room = screen->availableGeometry().width() - kUsualWindowFrame.left() - kUsualWindowFrame.right() -
                         m.left() - m.right() - 2 * kPanelEdge;
        wrap_row(panel.column, panel.top, room);
        // The cast relies on begin_command_panel having given commands a QVBoxLayout.
        auto* rows = static_cast<QVBoxLayout*>(panel.commands->layout());
        wrap_row(rows, panel.row1, room);
        wrap_row(rows, panel.row2, room);
    }
    panel.column->addStretch(1);  // the grid takes this place when it is made
    panel.column->addWidget(panel.commands);
}

QPushButton* add_panel_button(QWidget* window, QBoxLayout* layout, const QString& name, const QString& caption,
                              std::function<void()> clicked) {
    auto* b = new QPushButton(caption, window);
    b->setObjectName(name);
    // A click must leave the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, window, std::move(clicked));
    layout->addWidget(b);
    return b;
}

void add_panel_commands(QWidget* window, const CommandPanel& panel, const std::vector<PanelCommand>& commands,
                        const QString& category) {
    for (const PanelCommand& c : commands) {
        auto* a = new QAction(QString::fromUtf8(c.caption), window);
        a->setObjectName(QString::fromLatin1(c.name));
        if (!category.isEmpty()) a->setProperty("category", category);
        // keys is dereferenced here, so it must not be null even for a command without a shortcut.
        if (*c.keys) {
            a->setShortcut(QKeySequence(QString::fromLatin1(c.keys)));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        window->addAction(a);
        QObject::connect(a, &QAction::triggered, window, c.run);
        // A command without a row gets no button but can still be reached by its shortcut, as the
        // action already belongs to the window.
        if (c.row <= 0) continue;
        // Row 1 goes to row1 and any higher number to row2. The button's name replaces the first
        // three letters of the action's, so "actAdd" gives "btnAdd".
        QPushButton* b = add_panel_button(window, c.row == 1 ? panel.row1 : panel.row2,
                                          QStringLiteral("btn") + a->objectName().mid(3), a->text(),
                                          [a] { a->trigger(); });
        b->setProperty("panel_row", c.row);  // its row, whatever rows a narrow screen wraps it into
        QObject::connect(a, &QAction::changed, b, [a, b] { b->setText(a->text()); });
    }
}

QAbstractItemView* make_users_grid(QWidget* parent, QAbstractItemModel* model, const QString& form_name) {
    GridViewSettings settings;
    settings.form_name = form_name;
    settings.grid_name = QStringLiteral("cxGrid1DBTableView1");
    QAbstractItemView* grid = create_grid_view(parent, model, settings);
    if (!grid) {
        // Without the grid library the rows are still shown, flat.
        auto* tree = new QTreeView(parent);
        tree->setRootIsDecorated(false);
        tree->setModel(model);
        tree->setObjectName(settings.grid_name);
        grid = tree;
    }
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTextElideMode(Qt::ElideRight);
    return grid;
}

// Null when the view is not a QTreeView; data_rows_widths needs a tree, so test the result before
// passing it on.
QTreeView* tree_of(QAbstractItemView* view) { return qobject_cast<QTreeView*>(view); }

bool is_group_row(const QModelIndex& index) {
    // Children are looked for under column 0, so every cell of a row gives the same answer; an
    // invalid index gives false before model() is used.
    const QModelIndex first = index.siblingAtColumn(0);
    return first.isValid() && index.model()->hasChildren(first);
}

// Gives one width per entry of columns, in the same order, starting from the header's own hint and
// growing to the widest data cell. Group rows are not measured, nor are rows inside collapsed
// groups, so the result depends on what is expanded.
std::vector<int> data_rows_widths(QTreeView* tree, const std::vector<int>& columns) {
    QAbstractItemModel* model = tree->model();
    std::vector<int> widths;
    for (int column : columns) widths.push_back(tree->header()->sectionSizeHint(column));
    // A negative treePosition means the tree follows whichever column is shown first, so that
    // column's logical index is looked up.
    const int tree_column = tree->treePosition() >= 0 ? tree->treePosition() : tree->header()->logicalIndex(0);
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.font = tree->font();
    option.fontMetrics = QFontMetrics(option.font);
    // A column repeats few texts over many rows: the delegate measures each text (in its
    // font) once per column.
    std::vector<QHash<QString, int>> measured(columns.size());
    const int decoration = tree->rootIsDecorated() ? 1 : 0;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex first = model->index(r, 0, parent);
            if (model->hasChildren(first)) {
                if (tree->isExpanded(first)) walk(first, depth + 1);
                continue;
            }
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const QModelIndex cell = model->index(r, columns[i], parent);
                const QVariant font = cell.data(Qt::FontRole);
                // The font is part of the key because the same text in bold can need another
                // width; the null character keeps text and font apart.
                const QString key = cell.data(Qt::DisplayRole).toString() + QChar(0) +
                                    (font.isValid() ? font.value<QFont>().toString() : QString());
                auto at = measured[i].constFind(key);
                if (at == measured[i].constEnd())
                    at = measured[i].insert(key, tree->itemDelegateForIndex(cell)->sizeHint(option, cell).width());
                int w = *at;
                // Indentation is added after the cached width because one text can occur at
                // several depths: depth 2 with root decoration and an indentation of 20 adds 60.
                if (columns[i] == tree_column) w += (depth + decoration) * tree->indentation();
                widths[i] = std::max(widths[i], w);
            }
        }
    };
    walk({}, 0);
    return widths;
}

}  // namespace zeter
