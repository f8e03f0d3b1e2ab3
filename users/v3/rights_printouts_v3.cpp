/*
 * Turns the rights records held in memory into report rows, user by user or company by company,
 * and reads the names and numbers that a range selects. RightsListing declares the columns over
 * its own member variables; row() fills these and calls PrintRecord, which takes the values from
 * there. For each user to be listed, the print functions call heading first, then the program
 * rights, the forbidden companies and the individual rights. The buffers must not change while a
 * listing is printing, because its columns and cells are matched to the program list by position.
 */
#include "users/v3/rights_printouts_v3.h"

#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "forms/interfaces/report_object.h"

#include <memory>

namespace zeter {

namespace {

const QString kProgramRight = QStringLiteral("Pravice programa");
const QString kForbidden = QStringLiteral("Prepoved podjetja");
const QString kIndividual = QStringLiteral("Individualne Pravice");

// The printed row's variables and the columns declared over them.
class RightsListing {
public:
    // Declares one of two layouts: a row per right with a single program column, or a column per
    // program with the codes of a user side by side. programs_ runs parallel to buf.programi,
    // blank entry 0 included, and has at least one element even when that list is empty.
    RightsListing(PForm& report, const RightsV3Buffers& buf, const RightsPrintoutOptions& o, bool company_column)
        : r_(report), buf_(buf), o_(o), programs_(static_cast<std::size_t>(std::max<qsizetype>(buf.programi.size(), 1))) {
        if (o.per_user) r_.AddTextColumn(1, QStringLiteral("Uporabnik"), 20, &group_, 1, nullptr, {});
        if (company_column)
            r_.AddIntegerLookupColumn(1, QStringLiteral("Podjetje"), 8, &firma_, &firma_name_, 0, nullptr, {}, {}, {},
                                      0, {}, QStringLiteral("ZAVIZ"), QStringLiteral("SIFRA"), QStringLiteral("NAZIV"));
        r_.AddTextColumn(1, QStringLiteral("Uporabnik"), 20, &user_, 0, nullptr, {});
        r_.AddTextColumn(1, QStringLiteral("Vrsta pravice"), 20, &kind_, 0, nullptr, {});
        if (o.by_programs) {
            r_.AddTextColumn(1, QStringLiteral("Program"), 10, &program_, 0, nullptr, {});
            r_.AddTextColumn(1, QStringLiteral("Podjetje"), 20, &company_, 0, nullptr, {});
            r_.AddTextColumn(1, QStringLiteral("Pravice"), 70, &rights_, 0, nullptr, {});
        } else {
            // Starts at 1 because entry 0 is the blank one. The width is the length of the code
            // plus 2, so "QUNTO" gets 7. Each column is tied to the address of its own cell in
            // programs_.
            for (int p = 1; p < buf.programi.size(); ++p)
                r_.AddTextColumn(1, buf.programi.at(p), static_cast<int>(buf.programi.at(p).size()) + 2,
                                 &programs_[static_cast<std::size_t>(p)], 0, nullptr, {});
            r_.AddTextColumn(1, QStringLiteral("Podjetje"), 20, &company_, 0, nullptr, {});
            r_.AddTextColumn(1, QStringLiteral("Program"), 10, &program_, 0, nullptr, {});
            r_.AddTextColumn(1, QStringLiteral("Pravice"), 20, &rights_, 0, nullptr, {});
        }
    }

    // A number missing from the buffers is still printed, with an empty name.
    void set_company(int firma) {
        firma_ = firma;
        const auto it = buf_.firme.find(firma);
        firma_name_ = it == buf_.firme.end() ? QString() : it->second;
    }

    // force: a new company's first user gets his heading even under the same name.
    void heading(const QString& name, bool force = false) {
        group_ = name;
        if (!o_.per_user) return;
        // The group column exists only with per_user, hence the return above. Example for force:
        // company 1 ends with ANA and company 2 begins with ANA, so the group has not changed, yet
        // the second company needs its heading.
        const bool changed = r_.GroupChanged();
        if (changed || force) r_.PrintGroupHeader1(QStringLiteral("Uporabnik: ") + name);
    }

    // By programs, each right gets its own row with its menus, and a user without program rights
    // gets none. Otherwise exactly one row is printed, even when all its cells are blank, showing
    // a program's code in its column where the user has the right.
    void program_rights(const RecUporabnik& rec) {
        if (o_.by_programs) {
            for (std::size_t i = 0; i < rec.ProgPravice.size(); ++i) {
                const TUporabnikFirmaProg& r = rec.ProgPravice[i];
                row(rec, kProgramRight, r.ImeProg, {}, r.Menuji, i + 1 == rec.ProgPravice.size());
            }
            return;
        }
        for (int p = 1; p < buf_.programi.size(); ++p)
            programs_[static_cast<std::size_t>(p)] =
                rec.program_right(buf_.programi.at(p)) ? buf_.programi.at(p) : QString();
        // keep_programs stops row() from clearing the cells filled just above.
        row(rec, kProgramRight, {}, {}, {}, false, true);
    }

    // With only at 0 all forbidden companies are listed, otherwise just that one. The matches are
    // collected first so that the last printed row is known: for 3, 7, 9 and only = 7, the row of
    // 7 is the last one.
    void forbidden(const RecUporabnik& rec, int only = 0) {
        std::vector<int> list;
        for (int f : rec.PrepovedFirma)
            if (only == 0 || f == only) list.push_back(f);
        for (std::size_t i = 0; i < list.size(); ++i)
            row(rec, kForbidden, {}, company_text(list[i]), {}, i + 1 == list.size());
    }

    // Filters and marks the last row like forbidden(). The list holds pointers into rec.FirmaProg,
    // which stays unchanged during the printing.
    void individual(const RecUporabnik& rec, int only = 0) {
        std::vector<const TUporabnikFirmaProg*> list;
        for (const TUporabnikFirmaProg& r : rec.FirmaProg)
            if (only == 0 || r.Firma == only) list.push_back(&r);
        for (std::size_t i = 0; i < list.size(); ++i)
            row(rec, kIndividual, list[i]->ImeProg, company_text(list[i]->Firma), list[i]->Menuji, i + 1 == list.size());
    }

private:
    // Pads the number to two digits: 7 gives "(07) " and 123 gives "(123) ", followed by the name
    // if the company is known.
    QString company_text(int firma) const {
        const auto it = buf_.firme.find(firma);
        return QStringLiteral("(") + QStringLiteral("%1").arg(firma, 2, 10, QLatin1Char('0')) + QStringLiteral(") ") +
               (it == buf_.firme.end() ? QString() : it->second);
    }

    void row(const RecUporabnik& rec, const QString& kind, const QString& program, const QString& company,
             const QString& rights, bool last, bool keep_programs = false) {
        // The cells keep their values between rows, so without this the codes of a program rights
        // row would show up again on the rows of other kinds.
        if (!keep_programs)
            for (QString& p : programs_) p.clear();
        user_ = rec.Podatki.Naziv;
        kind_ = kind;
        program_ = program;
        company_ = company;
        rights_ = rights;
        // The frame setting belongs to the report, not to the row. It is cleared right after
        // printing, or the following rows would carry it too.
        if (last) r_.fields().default_frame = QStringLiteral("S");
        r_.PrintRecord();
        if (last) r_.fields().default_frame.clear();
    }

    PForm& r_;
    const RightsV3Buffers& buf_;
    const RightsPrintoutOptions& o_;
    QString group_, user_, kind_, program_, company_, rights_, firma_name_;
    int firma_ = 0;
    std::vector<QString> programs_;  // sized once: the report keeps their addresses
};

// Position 0 is the placeholder record and stands for "not found", which happens when a name read
// from the database is not in the buffers. The entry under the deleted user's name is left out as
// well.
const RecUporabnik* printable_user(const RightsV3Buffers& buf, const QString& name) {
    const int pos = buf.position_of(name);
    if (pos <= 0) return nullptr;
    const RecUporabnik& rec = buf.users[static_cast<std::size_t>(pos)];
    if (rec.Podatki.Naziv == QLatin1String(kDeletedUserName)) return nullptr;
    return &rec;
}

}  // namespace

void print_user_rights_v3(PForm& report, const RightsV3Buffers& buf, const QStringList& users,
                          const RightsPrintoutOptions& options) {
    RightsListing listing(report, buf, options, false);
    for (const QString& name : users) {
        const RecUporabnik* rec = printable_user(buf, name);
        // A user without a right of any kind gets no heading either.
        if (!rec || (rec->ProgPravice.empty() && rec->PrepovedFirma.empty() && rec->FirmaProg.empty())) continue;
        listing.heading(rec->Podatki.Naziv);
        listing.program_rights(*rec);
        listing.forbidden(*rec);
        listing.individual(*rec);
    }
}

void print_company_rights_v3(PForm& report, const RightsV3Buffers& buf, const std::vector<int>& companies,
                             const QStringList& users, const RightsPrintoutOptions& options) {
    RightsListing listing(report, buf, options, options.lookup_column);
    // The companies come in ascending order, so firma > first holds for all but the first one, and
    // the listing does not open with an extra page break.
    const int first = companies.empty() ? 0 : companies.front();
    for (int firma : companies) {
        const auto it = buf.firme.find(firma);
        // Set before NewPage, so that the page is begun with the title of the company it belongs
        // to.
        report.fields().title = QStringLiteral("Seznam pravic za podjetje (") + QString::number(firma) +
                                QStringLiteral(") ") + (it == buf.firme.end() ? QString() : it->second);
        listing.set_company(firma);
        if (options.per_user)
            report.SetPagePerGroup(true);
        else if (firma > first)
            report.NewPage();
        bool first_of_company = true;
        for (const QString& name : users) {
            const RecUporabnik* rec = printable_user(buf, name);
            if (!rec) continue;
            // The binary search relies on PrepovedFirma being in ascending order.
            const bool forbidden =
                std::binary_search(rec->PrepovedFirma.begin(), rec->PrepovedFirma.end(), firma);
            // General access takes at least one program right and no ban on this company.
            // Individual rights count on their own, even beside a ban.
            const bool access = !rec->ProgPravice.empty() && !forbidden;
            const bool individual = std::any_of(rec->FirmaProg.begin(), rec->FirmaProg.end(),
                                                [&](const TUporabnikFirmaProg& r) { return r.Firma == firma; });
            // A user who is banned and has no individual right here is skipped. The forbidden row
            // below therefore appears only together with individual rights that explain why the
            // user is listed.
            if (!access && !individual) continue;
            listing.heading(rec->Podatki.Naziv, first_of_company);
            first_of_company = false;
            if (access)
                listing.program_rights(*rec);
            else if (forbidden)
                listing.forbidden(*rec, firma);
            listing.individual(*rec, firma);
            // Page per group is switched on at the start of a company and off again after its
            // first listed user, so it does not apply to the users that follow in the same
            // company.
            if (options.per_user) report.SetPagePerGroup(false);
        }
    }
}

// The condition 1=1 lets each bound be added with "and", whichever of them is given. Both bounds
// are inclusive. From "B" with an empty upper bound gives "NAZIV >= :OD" alone. An empty list can
// mean a failed reading or a range without users; only ok tells them apart.
QStringList read_printout_users(const QString& connection, const QString& from, const QString& to, bool* ok) {
    QString sql = QStringLiteral("select NAZIV from UPORABNIK_PODATKI where 1=1");
    QStringList params;
    if (!from.trimmed().isEmpty()) {
        sql += QStringLiteral(" and NAZIV >= :OD");
        params << QStringLiteral("OD") << from.trimmed();
    }
    if (!to.trimmed().isEmpty()) {
        sql += QStringLiteral(" and NAZIV <= :DO");
        // params is a flat list of a name followed by its value.
        params << QStringLiteral("DO") << to.trimmed();
    }
    sql += QStringLiteral(" order by NAZIV");
    std::unique_ptr<db::Query> q;
    const bool opened = params.isEmpty() ? odpri_q(sql, q, connection) : odpri_q_param(sql, q, params, connection);
    if (ok) *ok = opened;
    QStringList names;
    if (!opened) return names;
    for (q->first(); !q->eof(); q->next()) names << q->field(0).as_string().trimmed();
    return names;
}

// Built like the reading of users, with zero or a negative number leaving a side open. From 5 to 5
// gives company 5 if it exists, otherwise an empty list with ok set to true.
std::vector<int> read_printout_companies(const QString& connection, int from, int to, bool* ok) {
    QString sql = QStringLiteral("select SIFRA from ZAVIZ where 1=1");
    QStringList params;
    if (from > 0) {
        sql += QStringLiteral(" and SIFRA >= :OD");
        params << QStringLiteral("OD") << QString::number(from);
    }
    if (to > 0) {
        sql += QStringLiteral(" and SIFRA <= :DO");
        params << QStringLiteral("DO") << QString::number(to);
    }
    sql += QStringLiteral(" order by SIFRA");
    std::unique_ptr<db::Query> q;
    const bool opened = params.isEmpty() ? odpri_q(sql, q, connection) : odpri_q_param(sql, q, params, connection);
    if (ok) *ok = opened;
    std::vector<int> numbers;
    if (!opened) return numbers;
    for (q->first(); !q->eof(); q->next()) numbers.push_back(static_cast<int>(q->field(0).as_integer()));
    return numbers;
}

}  // namespace zeter
