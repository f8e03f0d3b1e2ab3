// Opening a stored page with its program: a private copy handed to the opener, programs,
// scripts and desktop entries refused.

#include "scanning/commands/open_document_file.h"
#include "core/system/open_with_program.h"

#include <QFileInfo>
#include <QUrl>

namespace zeter::scanning {
namespace {

// Checks what reaches the desktop opener when a stored page is opened. For each test the fixture
// puts a recorder in place of the real opener, so nothing is started: opened_ collects the URLs
// handed over, and answer_ decides whether the opener reports success. The recorder captures the
// fixture itself, so TearDown has to put the previous opener back before the fixture is gone.
// Copies go under dir_, where leftovers can be looked for.
class OpenDocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = set_desktop_opener([this](const QUrl& url) {
            opened_ << url;
            return answer_;
        });
    }
    void TearDown() override { set_desktop_opener(previous_); }
    QList<QUrl> opened_;
    bool answer_ = true;
    DesktopOpener previous_;
    QTemporaryDir dir_;
    ShellFileState state_{QDateTime::currentDateTime().addSecs(-1), 0};
};

TEST_F(OpenDocumentFileTest, APageIsOpenedFromAPrivateCopy) {
    QString error;
    ASSERT_TRUE(open_document_file({"pogodba.docx", 15, 2, "PK\3\4"}, state_, &error, dir_.path())) << error.toStdString();
    ASSERT_EQ(opened_.size(), 1);
    const QFileInfo copy(opened_[0].toLocalFile());
    EXPECT_EQ(copy.fileName(), "pogodba_2.docx");
    // Masks out the owner's read and write bits; a bit that remains would be execute, group or
    // other access.
    EXPECT_EQ(copy.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());

    // The opener fails: reported, the copy removed.
    answer_ = false;
    EXPECT_FALSE(open_document_file({"slika.png", 15, 1, "\x89PNG"}, state_, &error, dir_.path()));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("slika.png")));
}

TEST_F(OpenDocumentFileTest, ProgramsScriptsAndDesktopEntriesAreRefused) {
    // Some cases are refused for their name, others for their content under a harmless name, such
    // as a PDF name over a shell script. The "\x7f" literal is split from "ELF" because E would
    // otherwise be read as another hex digit.
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"zagon.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"},
        {"racun.pdf.desktop", "[Desktop Entry]\n"},
        {"skripta.sh", "echo"},
        {"racun.pdf", "#!/bin/sh\nrm -rf ~\n"},
        {"racun.txt", QByteArray("\x7f" "ELF\2\1\1", 7)},
        {"namestitev.AppImage", "x"},
        {"vnos", "  [Desktop Entry]\nType=Application\n"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(open_document_file({c.name, 1, 1, c.content}, state_, &error, dir_.path())) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
    // The counterpart of the refusals: ordinary document names pass.
    for (const char* fine : {"racun.pdf", "racun.xml", "tabela.xlsx", "slika.tif"})
        EXPECT_TRUE(refused_open_kind(fine, "%PDF-1.4").isEmpty()) << fine;
}

}  // namespace
}  // namespace zeter::scanning
