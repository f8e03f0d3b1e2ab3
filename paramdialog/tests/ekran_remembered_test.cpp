// Remembered values: a dialog with a key gets its last confirmed values back at the
// next showing, Esc forgets them, and a file that does not fit the dialog is ignored.
#include "core/text/date_text.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/model/remembered_values.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zeter {
namespace {

using paramdialog::TForm_ekran;
using test::EkranDriver;

// Serves as the file name just as it stands, braces included; file() builds the expected path from
// it.
const QString kKey = QStringLiteral("{5B2C7A10-0000-4000-8000-00000000AB12}");

// Points XDG_STATE_HOME at a temporary directory for the length of a test, so the remembered files
// are written there and not into the user's own state directory.
class RememberedValuesTest : public ::testing::Test {
protected:
    RememberedValuesTest() {
        previous_ = qgetenv("XDG_STATE_HOME");
        // Asked separately because qgetenv gives an empty value both for an unset variable and for
        // one set to nothing, and the destructor has to restore exactly the state it found.
        had_previous_ = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
    }
    ~RememberedValuesTest() override {
        if (had_previous_)
            qputenv("XDG_STATE_HOME", previous_);
        else
            qunsetenv("XDG_STATE_HOME");
    }
    QString file() const { return state_.path() + "/Merko/ekran/" + kKey + ".tmp"; }

    struct Values {
        DateValue datum = 0, prazen = 0;
        bool kljukica = false;
        QString opis, geslo;
        int razvrstitev = 0;
    };
    // The same dialog every time; `extra_row` adds a row in front.
    int show(Values& v, const QString& key, test::EkranScript::Step step, bool extra_row = false) {
        // A new dialog and new rows for each call, so a value that turns up at the next showing
        // can only have come through the file.
        TForm_ekran d(nullptr, "Izpis");
        d.PonavljajGUID = key;
        int x = 0;
        // Pushes every later name up by one: the check box moves from VNOS_3 to VNOS_4 and the
        // text from VNOS_4 to VNOS_5.
        if (extra_row) d.add_integer("Nova vrstica", x, 0);
        d.add_datetime("Datum", v.datum, encode_date(QDate(2026, 1, 1)));
        d.add_datetime("Prazen", v.prazen, encode_date(QDate(2020, 2, 2)));
        d.add_checkbox("Kljukica", v.kljukica, false);
        d.add_edit("Opis", v.opis, "");
        d.add_password("Geslo", v.geslo, "");
        d.add_radiogroup("Razvrstitev", {"A", "B", "C"}, v.razvrstitev, 0);
        return test::run_dialog(d, {std::move(step)});
    }

    QTemporaryDir state_;
    QByteArray previous_;
    bool had_previous_ = false;
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

TEST_F(RememberedValuesTest, ConfirmedValuesComeBackAtTheNextShowing) {
    Values v;
    ASSERT_EQ(show(v, kKey,
                   [](EkranDriver& s) {
                       s.set_text("VNOS_1", "15.03.2026");
                       s.set_text("VNOS_2", "");
                       s.set_check("VNOS_3", true);
                       s.set_text("VNOS_4", "Promet čšž");
                       s.set_text("VNOS_5", "skrivnost");
                       s.set_choice("VNOS_6", 2);
                       s.f9();
                   }),
              paramdialog::kPotrdi);
    ASSERT_TRUE(QFile::exists(file()));
    // The values are private to the user: the file gives no read right to group or others, and its
    // directory is 0700.
    EXPECT_EQ(QFileInfo(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file()).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(text.contains("skrivnost")) << "a password is never written";
    EXPECT_FALSE(text.contains("VNOS_2=")) << "an empty date writes no line";

    Values again;
    QString date, prazen, opis, geslo;
    bool checked = false;
    int choice = -1;
    // The fields are read before F9, so they show what was filled in at opening. The date is
    // checked once more in the caller's variable afterwards.
    show(again, kKey, [&](EkranDriver& s) {
        date = s.text("VNOS_1");
        prazen = s.text("VNOS_2");
        checked = s.checked("VNOS_3");
        opis = s.text("VNOS_4");
        geslo = s.text("VNOS_5");
        choice = s.choice("VNOS_6");
        s.f9();
    });
    EXPECT_EQ(date, "15.03.2026");
    // The date was cleared before confirming, but an empty date leaves no line in the file. With
    // nothing to restore, the initial date given to add_datetime stands.
    EXPECT_EQ(prazen, "02.02.2020") << "the caller's initial date stays";
    EXPECT_TRUE(checked);
    EXPECT_EQ(opis, QString::fromUtf8("Promet čšž"));
    EXPECT_EQ(geslo, "");
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(decode_date(again.datum), QDate(2026, 3, 15));
}

TEST_F(RememberedValuesTest, EscForgetsAndNoKeyWritesNothing) {
    Values v;
    show(v, kKey, [](EkranDriver& s) {
        s.set_check("VNOS_3", true);
        s.f9();
    });
    ASSERT_TRUE(QFile::exists(file()));
    show(v, kKey, [](EkranDriver& s) { s.esc(); });
    EXPECT_FALSE(QFile::exists(file()));
    // Starts as true, the opposite of what is expected, so the check cannot pass without the step
    // having run.
    bool checked = true;
    show(v, kKey, [&](EkranDriver& s) {
        checked = s.checked("VNOS_3");
        s.esc();
    });
    EXPECT_FALSE(checked);

    // A null key turns remembering off. The earlier Esc left the directory without files, so even
    // one file found below would come from this showing.
    show(v, QString(), [](EkranDriver& s) {
        s.set_check("VNOS_3", true);
        s.f9();
    });
    EXPECT_TRUE(QDir(state_.path() + "/Merko/ekran").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RememberedValuesTest, AFileThatDoesNotFitIsIgnored) {
    Values v;
    show(v, kKey, [](EkranDriver& s) {
        s.set_check("VNOS_3", true);
        s.set_text("VNOS_4", "prej");
        s.f9();
    });
    // A dialog with one more row in front: every name moved, the file is of another layout.
    bool checked = true;
    // If values were restored by name alone, the check box, now VNOS_4, would be handed the old
    // text "prej". The layout has to be compared before any line is used.
    QString opis = "x";
    show(v, kKey,
         [&](EkranDriver& s) {
             checked = s.checked("VNOS_4");
             opis = s.text("VNOS_5");
             s.esc();
         },
         true);
    EXPECT_FALSE(checked);
    EXPECT_EQ(opis, "");

    // Lengths are given where the bytes include a zero, which would otherwise end the string. Two
    // samples name VNOS_3, the check box, but one has no layout line and the other a wrong one, so
    // the box must come up unchecked.
    const QByteArray garbage[] = {QByteArray("\x00\x01\x02garbage", 10), "VNOS_3=D\n", "#layout=abc\nVNOS_3=D\n",
                                  QByteArray("\xff\xfe\x00V", 4)};
    for (const QByteArray& bytes : garbage) {
        QFile f(file());
        // The directory exists because the first showing wrote its file there. Truncating also
        // removes the valid file that the F9 of the previous round left.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        bool shown_checked = true;
        Values w;
        ASSERT_EQ(show(w, kKey,
                       [&](EkranDriver& s) {
                           shown_checked = s.checked("VNOS_3");
                           s.f9();
                       }),
                  paramdialog::kPotrdi);
        EXPECT_FALSE(shown_checked);
        EXPECT_FALSE(w.kljukica);
        EXPECT_TRUE(ui->messages().empty());
    }
}

TEST_F(RememberedValuesTest, KeysThatAreNoPlainNameRememberNothing) {
    // A key becomes part of a path, so one with a slash, a leading dot or no characters gets no
    // file name at all.
    for (const char* key : {"../izven", "a/b", ".skrit", ""})
        EXPECT_TRUE(remembered_values_file(key).isEmpty()) << key;
    EXPECT_FALSE(remembered_values_file(kKey).isEmpty());
    Values v;
    show(v, "../izven", [](EkranDriver& s) {
        s.set_check("VNOS_3", true);
        s.f9();
    });
    // This is where "../izven" would end up if it were simply appended: one level above the
    // directory of remembered files.
    EXPECT_FALSE(QFile::exists(state_.path() + "/Merko/izven.tmp"));
}

}  // namespace
}  // namespace zeter
