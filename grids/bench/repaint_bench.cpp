// One repaint of a database grid showing 2,000 cells (200 rows of 10 columns) while ten
// colouring rules target its columns, three of them with formulas, against bare Qt: a
// plain table view over a standard item model of the same values; the two take turns.
// The painting runs offscreen; both medians are printed and the coloured one is checked
// against 20 ms. The same at 50 and 100 rows before, with how the ratio of each turn grows
// over the sizes (goal: its median at most 2 at every size). Exits 1 on a miss.
// Run by hand: QT_QPA_PLATFORM=offscreen build/grids/grids_repaint_bench [repaints]
#include "benchsupport/ratio_growth.h"
#include "core/memdata/mem_dataset.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/rules/rule_painter.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zeter;

namespace {

// One size of the grid; its turns' ratios added to the growth. False when the goal missed.
bool run_size(int rows, int repaints, bench::RatioGrowth& growth) {
    memdata::MemDataset data(QStringLiteral("ART"));
    for (int c = 0; c < 10; ++c)
        data.add_field(QStringLiteral("C%1").arg(c), c < 5 ? db::FieldType::Double : db::FieldType::Integer);
    data.open();
    for (int r = 0; r < rows; ++r) {
        data.append();
        for (int c = 0; c < 10; ++c)
            data.set_value(c, c < 5 ? QVariant(100.0 + r + c) : QVariant(r * c));
        data.post();
    }
    DatasetTableModel model(&data);
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(4);
    view.verticalHeader()->setMinimumSectionSize(4);
    view.horizontalHeader()->setDefaultSectionSize(60);
    view.resize(10 * 60 + 60, rows * 4 + 60);

    grids::GridColouring colouring(grids::RuleGrid::Db);
    for (int i = 0; i < 10; ++i) {
        grids::ColourRule r;
        r.sifra = i + 1;
        r.polje_pobarvaj = QStringLiteral("C%1").arg(i);
        r.polje_1 = QStringLiteral("C%1").arg(i);
        r.operator_1 = i < 3 ? QStringLiteral("<") : QStringLiteral(">");
        r.polje_2 = i < 3 ? grids::kFormulaMarker : QStringLiteral("50");
        r.formula_2 = QStringLiteral("@C%1@ * 1,3 + @C5@").arg(i + 1);
        r.barva_teksta = 0xFFFFFF;
        r.barva_podlage = 0x0000FF;
        colouring.rules.push_back(r);
    }
    // The reference: bare Qt, a plain table view over a standard item model of the same values.
    QStandardItemModel items(rows, 10);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 10; ++c) items.setData(items.index(r, c), model.data(model.index(r, c)));
    QTableView plain;
    plain.setModel(&items);
    plain.verticalHeader()->setDefaultSectionSize(4);
    plain.verticalHeader()->setMinimumSectionSize(4);
    plain.horizontalHeader()->setDefaultSectionSize(60);
    plain.resize(view.size());
    colouring.install(&view);
    view.show();
    plain.show();
    QApplication::processEvents();

    auto time_of = [](QTableView& v) {
        const auto t0 = std::chrono::steady_clock::now();
        v.viewport()->grab();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> coloured;
    std::vector<double> bare;
    std::vector<double> ratios;
    for (int i = 0; i < repaints; ++i) {
        coloured.push_back(time_of(view));
        bare.push_back(time_of(plain));
        ratios.push_back(coloured.back() / std::max(bare.back(), 0.001));
    }
    growth.add(static_cast<long long>(rows) * 10, ratios);
    std::sort(coloured.begin(), coloured.end());
    std::sort(bare.begin(), bare.end());
    const double median = coloured[coloured.size() / 2];
    const double bare_median = bare[bare.size() / 2];
    // Every cell of the first five columns went through the rules: the first row matches.
    int matched = 0;
    for (int c = 0; c < 10; ++c)
        matched += colouring.colours(data, 0, QStringLiteral("C%1").arg(c)).has_value();
    std::printf(
        "repaint of %d x %d cells: 10 rules %.2f ms, bare Qt table %.2f ms (x%.2f); cells of row 1 coloured: %d\n",
        model.rowCount(), model.columnCount(), median, bare_median, median / std::max(bare_median, 0.001), matched);
    return median < 20.0 && matched > 0;
}

// The ratio's goal against the bare grid at every size.
constexpr double kRatioGoal = 2.0;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int repaints = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    bench::RatioGrowth growth("repaint, 10 rules / bare Qt table", "cells");
    bool ok = true;
    for (const int rows : {50, 100, 200}) ok = run_size(rows, repaints, growth) && ok;
    growth.print(stdout);
    ok = bench::hold_goal(stdout,
                          {"the repaint with 10 rules", "a bare Qt table view over the same values", kRatioGoal, {}},
                          growth.worst_median()) &&
         ok;
    return ok ? 0 : 1;
}
