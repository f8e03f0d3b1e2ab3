#pragma once
// The console's export and printout of its result go through these two points: the
// printing library fills them at start-up; empty, the console says the function is not
// available.

#include <QString>

#include <functional>

namespace zeter::db {
class Dataset;
}

namespace zeter {

struct DatasetOutputHooks {
    // The export dialog of a dataset (to a file of the user's choice).
    std::function<void(db::Dataset&)> export_dataset_dialog;
    // The printout of a dataset's fields under a title.
    std::function<void(db::Dataset&, const QString& title)> print_dataset_fields;
};

DatasetOutputHooks& dataset_output_hooks();
bool dataset_output_hooks_enrolled();

// Each runs its hook, or shows that the function is not available.
void export_dataset_dialog(db::Dataset& dataset);
void print_dataset_fields(db::Dataset& dataset, const QString& title);

}  // namespace zeter
