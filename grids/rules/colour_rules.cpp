/*
 * Selects the colouring rules of a grid from a settings cache and decides whether a rule holds for
 * one record. RuleMatches joins up to two conditions; TestCondition evaluates each as text, number
 * or date, depending on the field's type and the operator. Formulas first have their field
 * placeholders replaced by expand_formula and are then calculated, with problems gathered in the
 * RuleContext. The cache itself comes from a provider installed by the program, and without one
 * there is no cache to select from.
 */
#include "grids/rules/colour_rules.h"

#include "core/memdata/mem_dataset.h"
#include "core/memdata/sql_over_datasets.h"
#include "core/text/number_text.h"
#include "core/text/rounding.h"
#include "core/text/sql_literals.h"
#include "core/text/value_parsers.h"
#include "core/text/wall_clock.h"
#include "forms/typing/entry_today.h"
#include "grids/rules/formula_eval.h"

#include <cmath>

namespace zeter::grids {

namespace {

const QString kContains = QStringLiteral("VSEBUJE");
const QString kNotContains = QStringLiteral("NE VSEBUJE");
const QString kDivisible = QStringLiteral("JE DELJIVO");
const QString kNotDivisible = QStringLiteral("NI DELJIVO");
const QString kStartsWith = QStringLiteral("ZAČNE Z");
const QString kStartsWithAnyCase = QStringLiteral("ZAČNE Z VE");

// These operators force a comparison as text even when the field is a number or a date.
bool is_text_operator(const QString& op) {
    return op == kContains || op == kNotContains || op == kStartsWith || op == kStartsWithAnyCase;
}

bool is_plain_text(db::FieldType t) { return t == db::FieldType::Char || t == db::FieldType::VarChar; }
bool is_any_text(db::FieldType t) {
    return is_plain_text(t) || t == db::FieldType::TextBlob || t == db::FieldType::Blob;
}
bool is_number(db::FieldType t) { return db::is_integer_type(t) || db::is_float_type(t); }
bool is_date(db::FieldType t) { return t == db::FieldType::Date || t == db::FieldType::Timestamp; }

// The platform's date-time number: days since 30.12.1899 and the day's fraction.
double date_number(const QDateTime& dt) {
    // An invalid or empty date counts as 0, the same number as 30.12.1899 at midnight.
    if (!dt.isValid())
        return 0;
    static const QDate base(1899, 12, 30);
    // For example, 1.1.1900 at 12:00 is 2 days after the base plus 43200000 / 86400000, which
    // gives 2.5.
    return static_cast<double>(base.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime to_date_time(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate) return wall_clock(v.toDate());
    if (v.typeId() == QMetaType::QString)
        return parse_date_time_text(v.toString()).value_or(QDateTime());
    return v.toDateTime();
}

// NULL and unreadable values become 0, so a condition on numbers has an operand in either case.
// Text that QVariant cannot convert, and results that are not finite, get a second try through
// parse_number_text.
double to_number(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    return parse_number_text(v.toString()).value_or(0.0);
}

// The text form a value has in text comparisons, which is what the operand typed in a rule must
// match. NULL becomes an empty text.
QString value_text(db::FieldType type, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric:
        return plain_float_text(v.toDouble());
    case db::FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case db::FieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        // Midnight is taken as a date without a time: 5.3.2024 0:00 gives "05.03.2024", while 8:05
        // on that day gives "05.03.2024 8:05:00".
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    case db::FieldType::Blob:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

// compare_floats codes.
int comparison_code(const QString& op) {
    if (op == u"<=") return 0;
    if (op == u"<") return 1;
    if (op == u">=") return 2;
    if (op == u">") return 3;
    if (op == u"=") return 4;
    if (op == u"<>") return 5;
    return -1;
}

bool compare_exact(int code, double a, double b) {
    switch (code) {
    case 0: return a <= b;
    case 1: return a < b;
    case 2: return a >= b;
    case 3: return a > b;
    case 4: return a == b;
    case 5: return a != b;
    default: return false;
    }
}

// An empty right side is contained in nothing here, so VSEBUJE is false and NE VSEBUJE is true for
// it. Only ZAČNE Z VE ignores case, by raising both sides to upper case.
bool compare_text(const QString& op, const QString& left, const QString& right) {
    if (op == kContains)
        return !right.isEmpty() && left.contains(right);
    if (op == kNotContains)
        return !(!right.isEmpty() && left.contains(right));
    if (op == kStartsWith)
        return left.startsWith(right);
    if (op == kStartsWithAnyCase)
        return left.toUpper().startsWith(right.toUpper());
    // The order follows character codes, not the alphabet or numeric size: "Č" comes after "Z",
    // and "10" comes before "9".
    const int c = QString::compare(left, right, Qt::CaseSensitive);
    switch (comparison_code(op)) {
    case 0: return c <= 0;
    case 1: return c < 0;
    case 2: return c >= 0;
    case 3: return c > 0;
    case 4: return c == 0;
    case 5: return c != 0;
    default: return false;  // JE DELJIVO / NI DELJIVO never match text
    }
}

double formula_value(const QString& formula, const RuleRecord& record, RuleGrid grid, RuleContext& context) {
    bool error = false;
    const QString expanded = expand_formula(formula, record, grid, error, context.on_problem);
    // The flag is only ever raised here, so one bad formula stays visible in the context after
    // later good ones. Evaluation still runs on the expanded text, markers included.
    if (error)
        context.formula_error = true;
    return evaluate_formula(expanded);
}

// A static inside the function is built on first use, so installing a provider does not depend on
// the order in which source files are initialised.
SettingsCacheProvider& cache_provider() {
    static SettingsCacheProvider p;
    return p;
}
SettingsCacheReload& cache_reload() {
    static SettingsCacheReload r;
    return r;
}

}  // namespace

const QStringList& colour_rule_operators() {
    static const QStringList ops{QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(">="),
                                 QStringLiteral("<="), QStringLiteral("<>"), kContains, kNotContains,
                                 kDivisible, kNotDivisible, kStartsWith, kStartsWithAnyCase};
    return ops;
}

bool ColourRule::uses_formula() const {
    return polje_1 == kFormulaMarker || polje_2 == kFormulaMarker || polje_3 == kFormulaMarker ||
           polje_4 == kFormulaMarker;
}

// Names and operators are trimmed because they are later compared whole with the formula marker
// and the operator texts. Formulas are kept as stored.
ColourRule colour_rule_from(const db::Dataset& rows) {
    auto text = [&](const char* name) { return rows.field(QString::fromLatin1(name)).as_string().trimmed(); };
    auto memo = [&](const char* name) { return rows.field(QString::fromLatin1(name)).as_string(); };
    ColourRule r;
    r.sifra = static_cast<int>(rows.field(QStringLiteral("SIFRA")).as_integer());
    r.naziv = text("NAZIV");
    r.polje_1 = text("POLJE_1");
    r.operator_1 = text("OPERATOR_1");
    r.polje_2 = text("POLJE_2");
    r.formula_1 = memo("FORMULA_1");
    r.formula_2 = memo("FORMULA_2");
    r.operator_2 = text("OPERATOR_2");
    r.polje_3 = text("POLJE_3");
    r.operator_3 = text("OPERATOR_3");
    r.polje_4 = text("POLJE_4");
    r.formula_3 = memo("FORMULA_3");
    r.formula_4 = memo("FORMULA_4");
    r.polje_pobarvaj = text("POLJE_POBARVAJ");
    r.barva_teksta = static_cast<int>(rows.field(QStringLiteral("BARVA_TEKSTA")).as_integer());
    r.barva_podlage = static_cast<int>(rows.field(QStringLiteral("BARVA_PODLAGE")).as_integer());
    return r;
}

bool DatasetRowRecord::row_valid() const {
    return row_ >= 0 && row_ < static_cast<int>(dataset_.rows().size());
}

std::optional<db::FieldType> DatasetRowRecord::field_type(const QString& name) const {
    const int i = dataset_.field_index(name.trimmed());
    if (i < 0)
        return std::nullopt;
    return dataset_.field_def(i).type;
}

// Without a column list each field of the dataset counts as shown. With one, the name must be in
// it, compared without regard to case.
bool DatasetRowRecord::has_column(const QString& name) const {
    if (!columns_)
        return field_type(name).has_value();
    const QString n = name.trimmed().toUpper();
    for (const QString& c : *columns_)
        if (c.toUpper() == n)
            return true;
    return false;
}

// An unknown field, a row number outside the dataset and a row shorter than the field list all
// read as NULL, so an outdated row number does not index out of range.
QVariant DatasetRowRecord::value(const QString& name) const {
    const int i = dataset_.field_index(name.trimmed());
    if (i < 0 || !row_valid())
        return {};
    const db::Row& r = dataset_.rows()[static_cast<std::size_t>(row_)];
    return static_cast<std::size_t>(i) < r.size() ? r[static_cast<std::size_t>(i)] : QVariant();
}

// Copies the text and swaps each placeholder as it is met. With an integer field A of 7, "@A@*2,5"
// becomes "07*2.5". Expansion continues after a bad placeholder, so the handler is called for each
// one in the text.
QString expand_formula(const QString& text, const RuleRecord& record, RuleGrid grid, bool& error,
                       const FormulaProblemHandler& on_problem) {
    // The bound holds for the text as typed: a longer one is not expanded at all (every
    // field it names would be copied in first).
    if (text.size() > kFormulaMaxLength) {
        // Only the flag is set here; the handler is not called, since no particular field is to
        // blame.
        error = true;
        return {};
    }
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'@') {
            out += text[i++];
            continue;
        }
        const qsizetype end = text.indexOf(u'@', i + 1);
        // A placeholder without a closing "@" takes the whole rest of the text as its name.
        const QString name = text.mid(i + 1, end < 0 ? -1 : end - i - 1);
        i = end < 0 ? text.size() : end + 1;
        // Cx grids look fields up in upper case, but a problem is reported under the name as it
        // was typed.
        const QString key = grid == RuleGrid::Cx ? name.toUpper() : name;
        const std::optional<db::FieldType> type = record.field_type(key);
        const bool shown = type && (grid == RuleGrid::Db || record.has_column(key));
        std::optional<FormulaFieldProblem> problem;
        if (!shown) {
            problem = FormulaFieldProblem::Missing;
        } else if (db::is_integer_type(*type)) {
            const QVariant v = record.value(key);
            // The leading zero keeps the formula complete when the value is NULL: 12 gives "012"
            // and NULL gives "0".
            out += u'0' + ((v.isValid() && !v.isNull()) ? QString::number(v.toLongLong()) : QString());
        } else if (db::is_float_type(*type) || *type == db::FieldType::Date || *type == db::FieldType::Time ||
                   *type == db::FieldType::Timestamp) {
            const QVariant v = record.value(key);
            if (grid == RuleGrid::Cx && (!v.isValid() || v.isNull())) {
                out += u'0';
            } else {
                // Times become a fraction of the day, so 6:00 is 0.25 and can be added to or
                // subtracted from date numbers.
                const double x = db::is_float_type(*type) ? to_number(v)
                                 : *type == db::FieldType::Time
                                     ? v.toTime().msecsSinceStartOfDay() / 86400000.0
                                     : date_number(to_date_time(v));
                out += format_number_field(20, 4, x);
            }
        } else if (is_any_text(*type)) {
            problem = FormulaFieldProblem::NotNumeric;
        } else {
            problem = FormulaFieldProblem::Missing;
        }
        if (problem) {
            out += *problem == FormulaFieldProblem::NotNumeric ? QStringLiteral("{{NI STEVILSKO POLJE V BAZI ")
                                                               : QStringLiteral("{{NAPACNO POLJE V BAZI ");
            out += name + QStringLiteral("}}");
            error = true;
            if (on_problem)
                on_problem(name, *problem);
        }
    }
    // This runs over the finished text, so it reaches the inserted values as well as the typed
    // part.
    out.replace(u',', u'.');
    return out;
}

// For "#DANASNJI_DATUM+7#" the part between the head and the closing "#" is "+7", which gives the
// entry date plus 7 days.
std::optional<QDate> today_marker_date(const QString& text) {
    static const QString head = QStringLiteral("#DANASNJI_DATUM");
    if (!text.startsWith(head) || !text.endsWith(u'#') || text.size() < head.size() + 1)
        return std::nullopt;
    const QDate today = entry_today();
    const QString rest = text.mid(head.size(), text.size() - head.size() - 1);
    auto amount = [&](qsizetype at) {
        bool ok = false;
        const int n = rest.mid(at + 1).trimmed().toInt(&ok);
        // An unreadable count of days is taken as 0, which leaves today's date.
        return ok ? n : 0;
    };
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0)
        return today.addDays(amount(plus));
    if (const qsizetype minus = rest.indexOf(u'-'); minus >= 0)
        return today.addDays(-amount(minus));
    return today;
}

// Evaluates one condition. Early checks reject what cannot be compared, then the first fitting
// branch decides: text, number or formula, date. Field types outside these give false.
bool TestCondition(const QString& field, const QString& op, const QString& operand, const QString& field_formula,
                   const QString& operand_formula, const RuleRecord& record, RuleGrid grid, RuleContext& context) {
    if (field.isEmpty())
        return false;
    const bool cx = grid == RuleGrid::Cx;
    const bool formula_field = field == kFormulaMarker;
    // A formula on the left has no field type, so it is treated as a number.
    db::FieldType type = db::FieldType::Double;
    if (!formula_field) {
        const std::optional<db::FieldType> t = record.field_type(field);
        if (!t)
            return false;
        type = *t;
        // In cx grids an empty cell or a field without a column fails whatever the operator is,
        // even "<>". Database grids go on and compare NULL as an empty text or as 0.
        if (cx && (!record.has_column(field) || !record.value(field).isValid() || record.value(field).isNull()))
            return false;
    }
    // Database grids pass this point with an empty operand, so that "=" with nothing behind it can
    // find empty text fields.
    if (cx && operand.isEmpty())
        return false;

    // An operand that equals a field name is read as that field and not as a constant.
    const bool operand_is_field = operand != kFormulaMarker && !operand.isEmpty() && record.field_type(operand);
    if (cx && operand_is_field && !record.has_column(operand))
        return false;

    // A text operator brings numbers here too: an integer 120 with ZAČNE Z and operand "12" is
    // compared as "120" and matches. In cx grids blob fields do not count as text, so they get
    // here only through a text operator.
    if ((cx ? is_plain_text(type) : is_any_text(type)) || is_text_operator(op)) {
        const QString left = formula_field ? QString() : value_text(type, record.value(field));
        QString right = operand;
        if (operand_is_field) {
            const QVariant v = record.value(operand);
            if (!(cx && (!v.isValid() || v.isNull())))
                right = value_text(*record.field_type(operand), v);
        }
        return compare_text(op, left, right);
    }
    if (operand.isEmpty())
        return false;

    if (formula_field || is_number(type)) {
        const double left = formula_field ? formula_value(field_formula, record, grid, context)
                                          : to_number(record.value(field));
        // The right side is a field's value, a typed constant or a second formula. A constant that
        // cannot be read as a number counts as 0.
        double right = 0;
        if (operand_is_field)
            right = to_number(record.value(operand));
        else if (operand != kFormulaMarker)
            right = parse_number_text(operand.trimmed()).value_or(0.0);
        else
            right = formula_value(operand_formula, record, grid, context);
        if (op == kDivisible)
            return is_divisible(left, right);
        if (op == kNotDivisible)
            return !is_divisible(left, right);
        return compare_floats(comparison_code(op), left, right);
    }

    if (is_date(type)) {
        const double left = date_number(to_date_time(record.value(field)));
        QString v = operand;
        // Only database grids expand placeholders in a date operand. The today marker contains
        // neither "@" nor a comma, so it passes through expansion unchanged.
        if (!cx) {
            bool error = false;
            v = expand_formula(operand, record, grid, error, context.on_problem);
            if (error)
                context.formula_error = true;
        }
        double right = 0;
        // The today marker is tried first, then a field name, then a typed date. A text that is
        // none of these gives 0, the number an empty date has as well.
        if (const std::optional<QDate> today = today_marker_date(v))
            right = date_number(wall_clock(*today));
        else if (record.field_type(v))
            right = date_number(to_date_time(record.value(v)));
        else
            right = date_number(parse_date_time_text(v.trimmed()).value_or(QDateTime()));
        // The time of day counts: 45000.5 is not equal to 45000. The divisibility operators have
        // no code and are therefore false for dates.
        return compare_exact(comparison_code(op), left, right);
    }
    return false;
}

// A condition whose left field is missing from the dataset counts as false but does not end the
// rule, so the other half can still satisfy an OR.
bool RuleMatches(const ColourRule& rule, const RuleRecord& record, RuleGrid grid, RuleContext& context) {
    auto usable = [&](const QString& f) { return f == kFormulaMarker || record.field_type(f).has_value(); };
    const bool first = usable(rule.polje_1) && TestCondition(rule.polje_1, rule.operator_1, rule.polje_2,
                                                             rule.formula_1, rule.formula_2, record, grid, context);
    const QString join = grid == RuleGrid::Cx ? rule.operator_2.trimmed() : rule.operator_2;
    if (join.isEmpty())
        return first;
    // Stopping here also keeps the second condition's formulas from being expanded, so they raise
    // no formula error. Cx grids evaluate both halves regardless and may report problems from
    // either.
    if (grid == RuleGrid::Db && join == u"AND" && !first)
        return false;
    const bool second = usable(rule.polje_3) && TestCondition(rule.polje_3, rule.operator_3, rule.polje_4,
                                                              rule.formula_3, rule.formula_4, record, grid, context);
    if (join == u"AND")
        return first && second;
    if (join == u"OR")
        return first || second;
    // Any other joining word makes the whole rule false, even when the first condition holds.
    return false;
}

// Handing back the previous provider lets a caller install its own for a while and then restore
// the old one.
SettingsCacheProvider set_settings_cache_provider(SettingsCacheProvider provider) {
    SettingsCacheProvider previous = std::move(cache_provider());
    cache_provider() = std::move(provider);
    return previous;
}

// The result is null without a provider and may be null with one, so callers must check it before
// use.
memdata::MemDataset* settings_cache(int number) {
    return cache_provider() ? cache_provider()(number) : nullptr;
}

SettingsCacheReload set_settings_cache_reload(SettingsCacheReload reload) {
    SettingsCacheReload previous = std::move(cache_reload());
    cache_reload() = std::move(reload);
    return previous;
}

void reload_grid_settings_cache(int number) {
    if (cache_reload())
        cache_reload()(number);
}

// Looks for rules owned by the workstation or the user first, and for unowned ones only if that
// finds nothing. Form and grid names are matched without regard to case.
std::vector<ColourRule> select_colour_rules(memdata::MemDataset& cache, RuleGrid grid, const QString& form_key,
                                            const QString& grid_key, const QString& station, const QString& user) {
    // The query and add_dataset must use the same alias, because the engine finds the cache under
    // that name.
    const QString alias = grid == RuleGrid::Cx ? QStringLiteral("TCACHE") : QStringLiteral("QCACHE");
    const QString base = QStringLiteral("SELECT * FROM %1 WHERE UPPER(FORM) = UPPER(%2) AND UPPER(GRID) = UPPER(%3)")
                             .arg(alias, sql_quote(form_key), sql_quote(grid_key));
    // An empty user name owns nothing: it would otherwise pick up every rule for everybody.
    QString owners = QStringLiteral("UPPER(COALESCE(LASTNIK_POSTAJA, '')) = UPPER(%1)").arg(sql_quote(station.left(20)));
    if (!user.trimmed().isEmpty())
        owners += QStringLiteral(" OR UPPER(COALESCE(LASTNIK_UPORABNIK, '')) = UPPER(%1)").arg(sql_quote(user.left(20)));
    // The two sets are never mixed: with one own rule and five common ones, only the own rule is
    // returned.
    const QStringList attempts{
        base + QStringLiteral(" AND (") + owners + QStringLiteral(") ORDER BY SIFRA"),
        base + QStringLiteral(" AND COALESCE(LASTNIK_POSTAJA, '') = '' AND COALESCE(LASTNIK_UPORABNIK, '') = ''"
                              " ORDER BY SIFRA")};
    std::vector<ColourRule> out;
    for (const QString& sql : attempts) {
        memdata::SqlOverDatasets engine;
        engine.add_dataset(cache, alias);
        memdata::MemDataset result(QStringLiteral("C_MEM"));
        // A failing query ends the search at once; it does not fall back to the common rules.
        if (!engine.open(sql, result))
            return {};
        for (result.first(); !result.eof(); result.next())
            out.push_back(colour_rule_from(result));
        if (!out.empty())
            break;
    }
    return out;
}

}  // namespace zeter::grids
