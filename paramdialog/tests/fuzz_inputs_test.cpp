// The selection texts the fuzz runs keep for the multi-code selection
// (fuzz/corpus/multi_codes): each is read or refused, and its SQL condition carries the
// codes only as numbers or quoted texts.
#include "paramdialog/multisif/multi_sif_result.h"
#include "testsupport/fuzz_inputs.h"
#include "testsupport/recording_ui.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The first byte: 1 character codes, 2 a range ("from" and "to" parted by a tab), 4 the
// negated condition, 8 the filter form.
TEST(MultiSifFuzzInputs, EveryKeptTextGivesAConditionOfCodesOnly) {
    ::zeter::test::RecordingUiGuard ui;
    static const QRegularExpression quoted(QStringLiteral("'([^']|'')*'"));
    static const QRegularExpression words(QStringLiteral("\\b(WHERE|AND|OR|NOT|IN|BETWEEN|IS|NULL|F)\\b"));
    static const QRegularExpression rest(QStringLiteral("^[0-9 ()<>=,.+\\-]*$"));
    int conditions = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("multi_codes")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const int mode = static_cast<unsigned char>(in.bytes[0]);
        const QString text = QString::fromUtf8(in.bytes.mid(1));
        TvMultiSifResult r;
        r.FSifraJeString = mode & 1;
        r.FTipSifre = mode & 1 ? u'C' : u'I';
        if (mode & 2) {
            const qsizetype tab = text.indexOf(u'\t');
            r.NastaviVrednosti(mstOdDo, text.left(tab), tab < 0 ? QString() : text.mid(tab + 1), {});
        } else {
            r.NastaviVrednosti(mstVec, 0, 0, text);
        }
        r.NastaviKatereSifre(false);
        QString condition;
        if (!r.dodaj_pogoj(condition, "F", {}, mode & 4, mode & 8, false)) continue;
        ++conditions;
        QString bare = condition;
        bare.remove(quoted);
        EXPECT_FALSE(bare.contains(u'\'')) << condition.toStdString();
        bare.remove(words);
        EXPECT_TRUE(rest.match(bare).hasMatch()) << condition.toStdString();
    }
    EXPECT_GT(conditions, 0);
}

}  // namespace
}  // namespace zeter
