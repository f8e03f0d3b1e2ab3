#pragma once
// The registry of code lists as far as the core library's lookups read it: each code
// list (its table name) with the descriptor of its code and name fields. The code-list
// subsystem fills it at start-up; it may be empty.

#include <QString>

#include <map>

namespace zeter {

struct Trec_sifrant {
    QString ime_sifra;          // code field (the lookups default it to "SIFRA")
    QString ime_sifra2;         // second key field, empty when none
    QChar tip_sifre2 = u'I';    // its type: only an integer second key is part of the key
    QString ime_naziv;          // name field (default "NAZIV")
    QChar tip_sifre = u'I';     // 'I' integer, other letters text
    int max_dolzina = 0;        // longest code; 0 = no limit
};

// Looked up by exact name.
using TSifrant = std::map<QString, Trec_sifrant>;
TSifrant& code_list_registry();
Trec_sifrant* find_code_list(const QString& name);

// ime_sifra, or ime_sifra + ";" + ime_sifra2 when the second key is an integer.
QString key_fields_of_code_list(const Trec_sifrant& descriptor);

}  // namespace zeter
