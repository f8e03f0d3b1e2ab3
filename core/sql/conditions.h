#pragma once
// Builders of WHERE texts: each call appends one condition to a text the caller owns,
// and leaves out a condition whose value is empty, so callers add one call per optional
// filter. In SQL mode the first condition starts the text with " WHERE ", later ones
// are joined by " AND "; filter mode never writes " WHERE ".
//
// Templates are SQL written by the calling code with "#" where the value goes; values
// reach the text only as literals (quoted texts and dates, numbers). The letter S puts
// its value in as SQL: it is for SQL fragments the program builds, never user input.

#include <QString>
#include <QVariant>

namespace zeter {

// Letters: C text, D date, F float (8 decimals), I integer, M date-time month first,
// N flag (the template alone), R float (4 decimals), S SQL text, T date-time to minutes.
// even_if_empty adds the condition whatever the value; date_delimiter 1 turns the
// apostrophes of a D condition into "#"; fixed_point writes F and R in filter mode with
// a decimal point.
void dodaj_pogoj(QChar type, const QString& condition_template, const QVariant& value, QString& where,
                 bool filter_mode = false, bool even_if_empty = false, int date_delimiter = 0,
                 bool fixed_point = false);

// Two conditions joined by an operator ("OR"): " WHERE ((A) OR (B))"; just one of them
// when the other is empty.
void add_condition_pair(QChar type, const QString& template1, const QString& template2, const QString& op,
                        const QVariant& value1, const QVariant& value2, QString& where, bool filter_mode = false,
                        bool even_if_empty = false, int date_delimiter = 0);

// The (year, number) pair of a document row compared with a given pair by one of
// > >= < <= = <>. zero_number adds it for number 0 too; year_zero accepts rows of year 0
// for > and >=.
void dodaj_pogoj_stevilka(const QString& alias, const QString& op, qint64 number, qint64 year, QString& where,
                          bool filter_mode = false, const QString& number_field = QStringLiteral("STEVILKA"),
                          const QString& year_field = QStringLiteral("LETO"), bool zero_number = false,
                          bool year_zero = false);
void dodaj_pogoj_stevilka_basic(const QString& alias, const QString& op, qint64 number, qint64 year,
                                bool zero_number, QString& where,
                                const QString& number_field = QStringLiteral("STEVILKA"),
                                const QString& year_field = QStringLiteral("LETO"));
// The same for a number kept as text (quoted); added when the text is not empty.
void dodaj_pogoj_stevilka_c(const QString& alias, const QString& op, const QString& number, qint64 year,
                            QString& where, bool filter_mode = false,
                            const QString& number_field = QStringLiteral("STEVILKA"),
                            const QString& year_field = QStringLiteral("LETO"));

}  // namespace zeter
