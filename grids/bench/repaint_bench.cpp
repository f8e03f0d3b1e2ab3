// One repaint of a database grid showing 2,000 cells (200 rows of 10 columns) while ten
// colouring rules target its columns, three of them with formulas. The painting runs
// offscreen; the median of the repaints is printed and checked against 20 ms.
// Run by hand: QT_QPA_PLATFORM=offscreen build/grids/grids_repaint_bench [repaints]
#include "core/memdata/mem_dataset.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/rules/rule_painter.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zeter;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int repaints = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    memdata::MemDataset data(QStringLiteral("ART"));
    for (int c = 0; c < 10; ++c)
        data.add_field(QStringLiteral("C%1").arg(c), c < 5 ? db::FieldType::Double : db::FieldType::Integer);
    data.open();
    for (int r = 0; r < 200; ++r) {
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
    view.resize(10 * 60 + 60, 200 * 4 + 60);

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
    colouring.install(&view);
    view.show();
    QApplication::processEvents();

    std::vector<double> ms;
    for (int i = 0; i < repaints; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        view.viewport()->grab();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("repaint of %d x %d cells under 10 rules: median %.2f ms, best %.2f ms\n", model.rowCount(),
                model.columnCount(), median, ms.front());
    return median < 20.0 ? 0 : 1;
}
