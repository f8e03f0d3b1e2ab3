/*
 * Computes arithmetic text by recursive descent: a sum is built from products, a product from
 * signed values, and a signed value from a number or a parenthesised sum. The levels share one
 * read position that only moves forward, and an empty optional from a lower level is passed up
 * until the whole evaluation ends without a value. The two public evaluators differ in what a
 * failure becomes, none or 0. The divisibility test at the end works on two doubles and does not
 * use the parser.
 */
#include "grids/rules/formula_eval.h"

#include <cmath>

namespace zeter::grids {

namespace {

class Parser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit Parser(const QString& text) : s_(text) {}

    std::optional<double> run() {
        const std::optional<double> v = sum(0);
        skip();
        // The text must be used up: "2 3" stops after 2 and "1e5" stops before the e, so both give
        // none. A result that overflowed to infinity is refused here too.
        if (!v || pos_ != s_.size() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    void skip() {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
    }
    bool take(QChar c) {
        skip();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::optional<double> sum(int depth) {
        std::optional<double> left = product(depth);
        // Folding into left as it goes makes the operators left-associative: 10 - 4 - 3 is 6 - 3 =
        // 3.
        while (left) {
            if (take(u'+')) {
                const std::optional<double> r = product(depth);
                if (!r)
                    return std::nullopt;
                *left += *r;
            } else if (take(u'-')) {
                const std::optional<double> r = product(depth);
                if (!r)
                    return std::nullopt;
                *left -= *r;
            } else {
                break;
            }
        }
        return left;
    }

    std::optional<double> product(int depth) {
        std::optional<double> left = unary(depth);
        while (left) {
            if (take(u'*')) {
                const std::optional<double> r = unary(depth);
                if (!r)
                    return std::nullopt;
                *left *= *r;
            } else if (take(u'/')) {
                const std::optional<double> r = unary(depth);
                // A divisor this close to zero counts as zero and fails the whole formula.
                if (!r || std::fabs(*r) < 1e-300)
                    return std::nullopt;
                *left /= *r;
            } else {
                break;
            }
        }
        return left;
    }

    std::optional<double> unary(int depth) {
        // Every sign and parenthesis counts towards the nesting bound, so a long run of
        // minus signs cannot exhaust the stack either.
        if (depth > kFormulaMaxDepth)
            return std::nullopt;
        // A sign binds tighter than * and /, and it may follow an operator: 2*-3 reads 2, then the
        // signed 3, and gives -6.
        if (take(u'-')) {
            const std::optional<double> v = unary(depth + 1);
            return v ? std::optional<double>(-*v) : std::nullopt;
        }
        if (take(u'+'))
            return unary(depth + 1);
        if (take(u'(')) {
            const std::optional<double> v = sum(depth + 1);
            if (!v || !take(u')'))
                return std::nullopt;
            return v;
        }
        return number();
    }

    std::optional<double> number() {
        skip();
        const qsizetype start = pos_;
        bool digits = false;
        // isDigit also accepts digits of other scripts; the bound of 128 keeps ASCII ones.
        while (pos_ < s_.size() && s_[pos_].isDigit() && s_[pos_].unicode() < 128) {
            ++pos_;
            digits = true;
        }
        if (pos_ < s_.size() && s_[pos_] == u'.') {
            ++pos_;
            while (pos_ < s_.size() && s_[pos_].isDigit() && s_[pos_].unicode() < 128) {
                ++pos_;
                digits = true;
            }
        }
        // ".5" has a digit and goes on to the conversion, a lone "." has none and fails, as does a
        // missing operand.
        if (!digits)
            return std::nullopt;
        bool ok = false;
        const double v = s_.mid(start, pos_ - start).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return v;
    }

    const QString& s_;
    qsizetype pos_ = 0;
};

}  // namespace

std::optional<double> try_evaluate_formula(const QString& text) {
    if (text.size() > kFormulaMaxLength || text.trimmed().isEmpty())
        return std::nullopt;
    return Parser(text).run();
}

// A formula worth 0 and a failed one look the same here; a caller that must tell them apart needs
// try_evaluate_formula.
double evaluate_formula(const QString& text) { return try_evaluate_formula(text).value_or(0.0); }

bool is_divisible(double dividend, double divisor) {
    if (!std::isfinite(dividend) || !std::isfinite(divisor) || std::fabs(divisor) < 0.00001)
        return false;
    const double q = dividend / divisor;
    if (!std::isfinite(q))
        return false;
    // Rounding absorbs floating-point noise: 9.99999 / 1 becomes 10.0 and counts as whole, while
    // 10 / 3 becomes 3.3333 and does not.
    const double rounded = std::round(q * 10000.0) / 10000.0;  // halves away from zero
    return rounded == std::trunc(rounded);
}

}  // namespace zeter::grids
