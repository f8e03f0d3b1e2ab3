#include "core/state/table_definitions.h"

namespace zeter {

namespace {
TDatoteke* g_table_definitions = nullptr;
}

TDatoteke* table_definitions() { return g_table_definitions; }
void set_table_definitions(TDatoteke* defs) { g_table_definitions = defs; }

QString default_connection_name() {
    return g_table_definitions ? g_table_definitions->ime_baze : QString();
}

}  // namespace zeter
