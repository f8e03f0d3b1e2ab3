// The multi-code selection text on any text: read into its items, its bounds, membership
// and the SQL condition. The first byte picks integer or character codes, a list text or a
// range of two codes ("from" and "to" parted at the first tab), the negated condition and
// the filter form. The condition may carry the codes only as numbers or quoted texts.

#include "fuzz/fuzz_support.h"

#include "paramdialog/multisif/multi_sif_result.h"

#include <QRegularExpression>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    if (size == 0) return 0;
    const int mode = data[0];
    const QString text = QString::fromUtf8(fuzz::input_bytes(data + 1, size - 1));
    const bool strings = mode & 1, range = mode & 2, negative = mode & 4, filter = mode & 8;
    TvMultiSifResult r;
    r.FSifraJeString = strings;
    r.FTipSifre = strings ? u'C' : u'I';
    if (range) {
        const qsizetype tab = text.indexOf(u'\t');
        r.NastaviVrednosti(mstOdDo, text.left(tab), tab < 0 ? QString() : text.mid(tab + 1), {});
    } else {
        r.NastaviVrednosti(mstVec, 0, 0, text);
    }
    if (r.NastaviKatereSifre(false)) {
        int lo = 0, hi = 0;
        r.KatereMinMaxSifra(lo, hi, true);  // a reversed range ("9" to "5") gives lo > hi
        for (int c : {lo, hi, lo - 1, hi + 1, 0, 1}) (void)r.OkKatereSifre(c, true, negative);
    }
    QString condition;
    if (!r.dodaj_pogoj(condition, QStringLiteral("F"), QString(), negative, filter, false)) return 0;
    if (strings) {
        // Outside the quoted texts ('' inside one is a quote) only the condition's words.
        static const QRegularExpression quoted(QStringLiteral("'([^']|'')*'"));
        QString bare = condition;
        bare.remove(quoted);
        if (bare.contains(u'\'')) fuzz::fault("an unbalanced quote in the condition");
        condition = bare;
    }
    static const QRegularExpression words(QStringLiteral("\\b(WHERE|AND|OR|NOT|IN|BETWEEN|IS|NULL|F)\\b"));
    static const QRegularExpression rest(QStringLiteral("^[0-9 ()<>=,.+\\-]*$"));
    QString bare = condition;
    bare.remove(words);
    if (!rest.match(bare).hasMatch()) {
        std::fprintf(stderr, "condition: %s\n", qPrintable(condition));
        fuzz::fault("the condition carries more than codes");
    }
    return 0;
}
