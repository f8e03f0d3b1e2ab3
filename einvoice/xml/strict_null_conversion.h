#pragma once
// The process-wide switch that decides whether converting an empty XML value (null)
// is an error (on, the default) or gives the empty text or 0 (off). The e-invoice
// readers switch it off while they read, through the scope below, so that every exit,
// an exception included, restores the previous state.

namespace zeter::einvoice {

bool strict_null_conversion();
void set_strict_null_conversion(bool on);

class StrictNullConversionScope {
public:
    explicit StrictNullConversionScope(bool on);
    ~StrictNullConversionScope();
    StrictNullConversionScope(const StrictNullConversionScope&) = delete;
    StrictNullConversionScope& operator=(const StrictNullConversionScope&) = delete;

private:
    bool previous_;
};

}  // namespace zeter::einvoice
