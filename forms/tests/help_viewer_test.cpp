// The help viewer: the help document opened in the CHM viewer found (the setting, else
// xchm, else kchmviewer on the PATH) with its topic where the viewer takes one, and what
// is said when the document or a viewer is missing. Fake viewers record their arguments.
#include "forms/base/help_viewer.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "form_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class HelpViewerTest : public test::FormTest {
protected:
    HelpViewerTest() {
        saved_path_ = qgetenv("PATH");
        saved_exe_dir_ = current_company().exe_dir;
        saved_program_ = current_company().ime_programa;
        QDir().mkpath(dir.filePath("bin"));
        QDir().mkpath(dir.filePath("exe"));
        QDir().mkpath(dir.filePath("viewers"));
        current_company().exe_dir = dir.filePath("exe");
        current_company().ime_programa = "ZETER";
        // Only the test's folder: no viewer of the machine is found.
        qputenv("PATH", dir.filePath("bin").toLocal8Bit());
    }
    ~HelpViewerTest() override {
        qputenv("PATH", saved_path_);
        current_company().exe_dir = saved_exe_dir_;
        current_company().ime_programa = saved_program_;
    }

    // A viewer that writes its arguments, one a line, to <name>.args beside the test.
    QString fake_viewer(const QString& folder, const QString& name) {
        const QString path = dir.filePath(folder + "/" + name);
        const QString record = dir.filePath(name + ".args");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part' && /bin/mv '" + record + ".part' '" +
                 record + "'\n")
                    .toLocal8Bit());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void put_document() {
        QFile f(dir.filePath("exe/ZETER.chm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ITSF");
    }
    // The arguments the viewer was started with; empty when it did not write them in time.
    QStringList recorded(const QString& name) {
        QFile f(dir.filePath(name + ".args"));
        QDeadlineTimer deadline(30000);
        while (!f.exists() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n');
        lines.removeAll(QString());
        f.remove();
        return lines;
    }

    QTemporaryDir dir;

private:
    QByteArray saved_path_;
    QString saved_exe_dir_;
    QString saved_program_;
};

TEST_F(HelpViewerTest, TheDocumentOpensAtItsTopicInTheViewerFound) {
    put_document();
    const QString document = dir.filePath("exe/ZETER.chm");
    EXPECT_EQ(help_document_path(), document);

    // kchmviewer takes no topic: the document alone.
    fake_viewer("bin", "kchmviewer");
    QString error;
    ASSERT_TRUE(open_help_topic(120, &error)) << error.toStdString();
    EXPECT_EQ(recorded("kchmviewer"), QStringList{document});

    // xchm comes first and opens the topic; topic 0 is the contents.
    fake_viewer("bin", "xchm");
    ASSERT_TRUE(open_help_topic(120, &error)) << error.toStdString();
    EXPECT_EQ(recorded("xchm"), (QStringList{"--contextid=120", document}));
    ASSERT_TRUE(open_help_topic(0, &error)) << error.toStdString();
    EXPECT_EQ(recorded("xchm"), QStringList{document});

    // The setting names another program, by its path or its name.
    const QString own = fake_viewer("viewers", "moj-pregledovalnik");
    ASSERT_TRUE(write_setting(QString(), "PREGLEDOVALNIK_POMOCI", own, RegistryRoot::CurrentUser));
    ASSERT_TRUE(open_help_topic(7, &error)) << error.toStdString();
    EXPECT_EQ(recorded("moj-pregledovalnik"), QStringList{document});
    ASSERT_TRUE(write_setting(QString(), "PREGLEDOVALNIK_POMOCI", "xchm", RegistryRoot::CurrentUser));
    ASSERT_TRUE(open_help_topic(7, &error)) << error.toStdString();
    EXPECT_EQ(recorded("xchm"), (QStringList{"--contextid=7", document}));
    EXPECT_TRUE(ui->messages().empty());
}

TEST_F(HelpViewerTest, WhatIsMissingIsSaidWithTheDocumentAndTheTopic) {
    struct Case {
        const char* what;
        bool document;
        const char* setting;
        std::vector<const char*> expected;
    } cases[] = {
        {"no document", false, "", {"Dokumenta pomoči ni: datoteka ", "ZETER.chm ne obstaja (dokument pomoči je v podatkovni mapi", "Tema pomoči: 42",
          "regledovalnik"}},
        {"no viewer installed", true, "",
         {"ni nameščen noben pregledovalnik datotek CHM", "ZETER.chm", "Tema pomoči: 42", "apt install xchm"}},
        {"the viewer of the setting is missing", true, "/ni/takega/programa",
         {"\"/ni/takega/programa\"", "PREGLEDOVALNIK_POMOCI", "ni mogoče najti", "Tema pomoči: 42"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath("exe/ZETER.chm"));
        if (c.document) put_document();
        ASSERT_TRUE(write_setting(QString(), "PREGLEDOVALNIK_POMOCI", QString(c.setting), RegistryRoot::CurrentUser));
        // What the hook of every help link and button does: a warning, nothing started.
        show_help_topic(42);
        const QStringList boxes = ui->take_message_texts();
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        // The box wraps long lines.
        const QString text = boxes[0].simplified();
        for (const char* part : c.expected) EXPECT_TRUE(text.contains(QString(part))) << text.toStdString();
    }
}

}  // namespace
}  // namespace zeter
