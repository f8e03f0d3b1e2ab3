/*
 * Builds a user's record from rights that may arrive more than once. Each adding function changes
 * only one list, skips what is already there and keeps the first entry, so a record can be filled
 * from several sources in turn. Programs and forbidden companies stay sorted; rights stay in order
 * of arrival.
 */
#include "users/v3/user_records_v3.h"

#include <algorithm>

namespace zeter {

namespace {

bool has_right(const std::vector<TUporabnikFirmaProg>& list, const TUporabnikFirmaProg& right) {
    return std::any_of(list.begin(), list.end(), [&](const TUporabnikFirmaProg& r) {
        return r.Firma == right.Firma && r.ImeProg == right.ImeProg;
    });
}

}  // namespace

const TUporabnikFirmaProg* RecUporabnik::program_right(const QString& code) const {
    for (const TUporabnikFirmaProg& r : ProgPravice)
        if (r.ImeProg == code) return &r;
    return nullptr;
}

void dodaj_user_program(RecUporabnik& rec, const QString& code) {
    const QString upper = code.toUpper();
    if (rec.Programi.contains(upper)) return;
    rec.Programi << upper;
    std::sort(rec.Programi.begin(), rec.Programi.end());  // QString's operator< is ordinal
}

void dodaj_program_pravice(RecUporabnik& rec, TUporabnikFirmaProg right) {
    right.ImeProg = right.ImeProg.toUpper();
    if (!has_right(rec.ProgPravice, right)) rec.ProgPravice.push_back(std::move(right));
}

void dodaj_firma_program(RecUporabnik& rec, TUporabnikFirmaProg right) {
    right.ImeProg = right.ImeProg.toUpper();
    if (!has_right(rec.FirmaProg, right)) rec.FirmaProg.push_back(std::move(right));
}

void dodaj_prepoved_firma(RecUporabnik& rec, int company) {
    // With companies 1 and 4 listed, adding 3 stops at 4 and inserts before it: 1, 3, 4. Adding 3
    // again finds it.
    auto it = std::lower_bound(rec.PrepovedFirma.begin(), rec.PrepovedFirma.end(), company);
    if (it == rec.PrepovedFirma.end() || *it != company) rec.PrepovedFirma.insert(it, company);
}

RecUporabnik deleted_user_record() {
    RecUporabnik rec;
    rec.Podatki.Naziv = QString::fromLatin1(kDeletedUserName);
    return rec;
}

}  // namespace zeter
