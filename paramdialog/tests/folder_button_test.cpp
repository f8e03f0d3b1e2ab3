// A folder field's button as the dialog shows it: a path of a usual length whole, one wider
// than half the screen shortened in the middle with the whole path in its tooltip.
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

struct ShownButton {
    QString text;
    QString tool_tip;
    int width = 0;
    int text_width = 0;   // the whole path's advance at the button's font
    int screen_half = 0;
};

// The dialog with one folder field on `folder`, as the program opens it; its button.
ShownButton folder_button_of(const QString& folder) {
    QString chosen;
    paramdialog::TForm_ekran d(nullptr, QStringLiteral("Arhiviranje podatkov"));
    d.add_direktorij(QStringLiteral("Mapa za arhiv"), chosen, folder);
    ShownButton shown;
    test::run_dialog(d, {[&](test::EkranDriver& s) {
                             for (QPushButton* b : s.dialog().findChildren<QPushButton*>()) {
                                 if (b->property("folder").toString() != folder) continue;
                                 shown.text = b->text();
                                 shown.tool_tip = b->toolTip();
                                 shown.width = b->width();
                                 shown.text_width = QFontMetrics(b->font()).horizontalAdvance(folder);
                                 shown.screen_half = b->screen()->availableGeometry().width() / 2;
                             }
                             s.f9();
                         }});
    return shown;
}

TEST(FolderButton, ShowsItsPathWholeUpToHalfTheScreen) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir root;
    // A short folder every machine has (the test's own lie under TMPDIR, whose length is the
    // machine's), and one far deeper than half any screen is wide.
    const QString usual = QStringLiteral("/usr/lib/");
    QString deep = root.path();
    for (int i = 0; i < 8; ++i) deep += QStringLiteral("/arhivi_podjetja_za_leto_20%1_kopije").arg(10 + i);
    deep += u'/';
    ASSERT_TRUE(QFileInfo(usual).isDir());
    ASSERT_TRUE(QDir().mkpath(deep));

    const ShownButton whole = folder_button_of(usual);
    ASSERT_LT(whole.text_width, whole.screen_half);
    EXPECT_EQ(whole.text, usual);
    EXPECT_EQ(whole.tool_tip, usual);
    EXPECT_GE(whole.width, whole.text_width);

    const ShownButton shortened = folder_button_of(deep);
    ASSERT_GT(shortened.text_width, shortened.screen_half);
    EXPECT_NE(shortened.text, deep);
    EXPECT_TRUE(shortened.text.contains(QChar(0x2026))) << shortened.text.toStdString();
    EXPECT_TRUE(shortened.text.startsWith(deep.left(4))) << shortened.text.toStdString();
    EXPECT_EQ(shortened.tool_tip, deep);
    EXPECT_LE(shortened.width, shortened.screen_half);
}

}  // namespace
}  // namespace zeter
