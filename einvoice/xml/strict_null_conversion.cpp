/*
 * Keeps one atomic flag for the whole process, on at the start; a scope reads the old value before
 * it sets its own, and its destructor puts that value back.
 */
#include "einvoice/xml/strict_null_conversion.h"

#include <atomic>

namespace zeter::einvoice {

namespace {
std::atomic<bool> g_strict{true};
}

bool strict_null_conversion() { return g_strict.load(std::memory_order_relaxed); }

void set_strict_null_conversion(bool on) { g_strict.store(on, std::memory_order_relaxed); }

StrictNullConversionScope::StrictNullConversionScope(bool on) : previous_(strict_null_conversion()) {
    set_strict_null_conversion(on);
}

StrictNullConversionScope::~StrictNullConversionScope() { set_strict_null_conversion(previous_); }

}  // namespace zeter::einvoice
