// The program's font: Arial unless the settings name another, and the tests' windows in
// that font, which the machine has (the bootstrap installs a face for it).
#include "core/ui/program_font.h"

#include <QApplication>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(ProgramFont, StoredFamilyElseArialAtThePlatformsSize) {
    QFont base(QStringLiteral("Courier"), 11);
    EXPECT_EQ(program_font(base).family(), "Arial");
    EXPECT_EQ(program_font(base, QStringLiteral("  ")).family(), "Arial");
    EXPECT_EQ(program_font(base, QStringLiteral(" Liberation Serif ")).family(), "Liberation Serif");
    EXPECT_EQ(program_font(base).pointSize(), 11);
}

TEST(ProgramFont, TestsMeasureInTheProgramsFontAndTheMachineHasIt) {
    const QFont app = QApplication::font();
    EXPECT_EQ(app.family(), program_font(app).family()) << "the test main sets another font than the program";
    // fontconfig gives Arial as itself or as its metric twin; anything else means the
    // windows are laid out in a face of other widths.
    const QString face = QFontInfo(app).family();
    EXPECT_TRUE(face == "Arial" || face == "Liberation Sans") << face.toStdString();
}

}  // namespace
}  // namespace zeter
