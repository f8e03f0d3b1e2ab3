// Pasting into the rich edit: the clipboard format chosen, code pages, and HTML that is
// only parsed (no script runs, no resource is fetched).
#include "core/state/company_state.h"
#include "forms/richtext/clipboard_paste.h"
#include "forms/richtext/safe_text_document.h"
#include "forms/richtext/vdb_rich_edit.h"
#include "forms/richtext/vdb_rich_edit_extensions.h"
#include "forms/tests/form_test_support.h"
#include "testsupport/parameter_store.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zeter {
namespace {

// Builds clipboard content from format and bytes pairs and hands its ownership to the caller. An
// entry with empty bytes is still set, which is how the tests announce a format that carries no
// data.
std::unique_ptr<QMimeData> mime(std::initializer_list<std::pair<const char*, QByteArray>> formats) {
    auto m = std::make_unique<QMimeData>();
    for (const auto& [format, data] : formats)
        m->setData(QString::fromLatin1(format), data);
    return m;
}

// The richest format wins whatever else is offered. RTF that is announced but empty gives None and
// does not fall back to the plain text beside it, so an empty RTF paste inserts nothing.
TEST(ClipboardPaste, ChoosesRtfThenHtmlThenText) {
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> mime;
        ClipboardKind kind;
    };
    // Each case owns its QMimeData through the unique_ptr, so cases cannot be copied and the loop
    // below takes them by reference.
    Case cases[] = {
        {"all three", mime({{"text/rtf", "{\\rtf1 r}"}, {"text/html", "<b>h</b>"}, {"text/plain", "t"}}),
         ClipboardKind::Rtf},
        {"the Windows name of RTF", mime({{"application/x-qt-windows-mime;value=\"Rich Text Format\"", "{\\rtf1 r}"}}),
         ClipboardKind::Rtf},
        {"HTML and text", mime({{"text/html", "<b>h</b>"}, {"text/plain", "t"}}), ClipboardKind::Html},
        {"text", mime({{"text/plain", "t"}}), ClipboardKind::Text},
        {"RTF announced without data", mime({{"text/rtf", ""}, {"text/plain", "t"}}), ClipboardKind::None},
        {"nothing", mime({}), ClipboardKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_clipboard_content(*c.mime).kind, c.kind) << c.name;
}

// The page comes from a quoted charset value, in double or single quotes and in either letter
// case. Everything else falls back to 65001, which is UTF-8. The first case has an unbalanced
// quote inside the content attribute and must still give 1252.
TEST(ClipboardPaste, HtmlCodePageAndDocumentPart) {
    struct Case {
        QByteArray html;
        int page;
    } cases[] = {
        {"<meta http-equiv=Content-Type content=\"text/html; charset=\"windows-1252\">", 1252},
        {"<META CHARSET=\"WINDOWS-1250\">", 1250},
        {"<meta charset='windows-1250'>", 1250},
        {"<meta charset=windows-1250>", 65001},  // only a quoted value counts
        {"<meta charset=\"utf-8\">", 65001},
        {"<p>brez</p>", 65001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html_code_page(c.html), c.page) << c.html.constData();

    // The cut runs from the opening HTML tag to the closing one, both kept. The StartHTML number
    // cannot have been used here: it says 97, while the tag starts at byte 27 and the whole text
    // is only 66 bytes long. Text without the envelope comes back unchanged.
    EXPECT_EQ(html_document_part("Version:0.9\r\nStartHTML:97\r\n<HTML><body>x</body></HTML>\r\n<!--end-->"),
              "<HTML><body>x</body></HTML>");
    EXPECT_EQ(html_document_part("<b>brez ovojnice</b>"), "<b>brez ovojnice</b>");
}

class PasteTest : public test::FormTest {
protected:
    // The extension set in force is taken out first and kept, so that TearDown can put it back
    // after the test has used the rich edit's own set. The parameter CLIPBOARD_NOVI_PASTE turns
    // the converting paste on; tests that need the platform's paste remove it again.
    void SetUp() override {
        previous_ = TVDBRichEdit::RegisterExtensions({});
        register_rich_edit_extensions();
        editor = std::make_unique<TVDBRichEdit>();
        editor->show();
        current_company().ime_programa = "ZAVIZ";
        params->values["CLIPBOARD_NOVI_PASTE"] = true;
    }
    // The editor goes first, while the extensions it ran with are still registered; only then is
    // the earlier set restored.
    void TearDown() override {
        editor.reset();
        TVDBRichEdit::RegisterExtensions(std::move(previous_));
        current_company().ime_programa.clear();
    }
    // Pastes the way a user does, with Ctrl+V on the inner edit, so the key handling is tested
    // along with the conversion. The clipboard takes ownership of the data, hence release().
    void paste(std::unique_ptr<QMimeData> m) {
        QApplication::clipboard()->setMimeData(m.release());
        QTest::keyClick(editor->RichEdit(), Qt::Key_V, Qt::ControlModifier);
    }
    // A cursor reports the format of the character before it, so the cursor is placed one further.
    // For position 1 it stands at 2 and gives the format of the second letter.
    QTextCharFormat format_at(int position) {
        QTextCursor c(editor->RichEdit()->document());
        c.setPosition(position + 1);
        return c.charFormat();
    }

    test::ParameterStoreGuard params;
    std::unique_ptr<TVDBRichEdit> editor;

private:
    // Holds the extensions that were registered before the test, from SetUp until TearDown moves
    // them back.
    TVDBRichEditExtensionsClass previous_;
};

TEST_F(PasteTest, RtfIsReadInItsCodePageAndKeptOnTheClipboard) {
    // In page 1250 the bytes e8, 9a and 9e are č, š and ž. The plain text differs on purpose: had
    // it been chosen, the editor would show "navadno".
    paste(mime({{"text/rtf", "{\\rtf1\\ansi\\ansicpg1250 {\\b \\'e8\\'9a\\'9e}\\par}"}, {"text/plain", "navadno"}}));
    EXPECT_EQ(editor->Text(), "čšž");
    EXPECT_EQ(format_at(1).fontWeight(), QFont::Bold);
    // The clipboard is read afresh, because the paste changes what it offers: RTF is still there,
    // but its plain text is now the converted "čšž" and no longer the "navadno" put there above.
    const QMimeData* now = QApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->data("text/rtf").startsWith("{\\rtf1"));
    EXPECT_EQ(now->text(), "čšž");

    editor->setText("");
    // The three raw bytes are also one well-formed UTF-8 character, U+869E, so getting three
    // letters proves that the page named in the meta tag was used.
    paste(mime({{"text/html", QByteArray("<html><head><meta charset=\"windows-1250\"></head><body><i>") +
                                  "\xe8\x9a\x9e" + "</i></body></html>"}}));
    EXPECT_EQ(editor->Text(), "čšž");
    EXPECT_TRUE(format_at(1).fontItalic());

    editor->setText("");
    paste(mime({{"text/plain", "samo besedilo"}}));
    EXPECT_EQ(editor->Text(), "samo besedilo");
}

// The bold group is never closed, so the reader refuses the text. The user gets one message and
// the editor keeps its content. The count of messages must stay at one after the second paste,
// which has no RTF data to complain about.
TEST_F(PasteTest, UnreadableRtfIsReportedAndChangesNothing) {
    editor->setText("ostane");
    paste(mime({{"text/rtf", "{\\rtf1 {\\b odprto"}}));
    EXPECT_EQ(editor->Text(), "ostane");
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), "Besedilo RTF ima neuravnotežene zavite oklepaje.");
    paste(mime({{"text/rtf", ""}}));  // announced, empty: nothing, quietly
    EXPECT_EQ(editor->Text(), "ostane");
    EXPECT_EQ(ui->messages().size(), 1u);
}

// A read-only edit refuses by both routes, the key and the direct call. The direct call returns
// false with an empty error, which sets this refusal apart from unreadable input and is why no
// message appears.
TEST_F(PasteTest, ReadOnlyEditorRefusesAConvertedPaste) {
    editor->setText("ostane");
    editor->setReadOnly(true);
    ASSERT_TRUE(editor->RichEdit()->isReadOnly());
    paste(mime({{"text/rtf", "{\\rtf1\\ansi {\\b novo}\\par}"}}));
    EXPECT_EQ(editor->Text(), "ostane");
    QString error;
    const auto m = mime({{"text/plain", "novo"}});
    EXPECT_FALSE(paste_converted(*editor->RichEdit(), *m, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(editor->Text(), "ostane");
    EXPECT_TRUE(ui->messages().empty());
}

// A missing parameter leads to the platform's paste and to one message that it is not Boolean; the
// paste itself still goes through.
TEST_F(PasteTest, WithoutTheParameterAPasteIsThePlatformsOwn) {
    params->values.remove("CLIPBOARD_NOVI_PASTE");
    paste(mime({{"text/rtf", "{\\rtf1 {\\b rtf}}"}, {"text/plain", "navadno"}}));
    EXPECT_EQ(editor->Text(), "navadno");  // the platform's paste knows no RTF
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), "Parameter ni tipa Boolean!");
}

// A loopback web server that counts every request it gets.
class CountingServer {
public:
    // The port is known before the thread starts, because binding is separate from listening. The
    // constructor then waits until the server runs, so a test can send a request, or destroy the
    // object, straight away.
    CountingServer() {
        server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content("body { color: red }", "text/css");
        });
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stopping makes the listening call return, which lets the join finish. The thread has to be
    // joined before its member is destroyed, or the program would terminate.
    ~CountingServer() {
        server_.stop();
        thread_.join();
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path); }

    // Atomic because the handler raises it on the server's threads while the test reads and resets
    // it on its own.
    std::atomic<int> requests{0};
    int port = 0;

private:
    httplib::Server server_;
    std::thread thread_;
};

// A resource provider for every document that fetches what it is asked for, as a
// careless one would: the documents of the rich edit must never ask it.
class FetchingProvider {
public:
    // The default provider is shared by the whole process and is asked by documents that have none
    // of their own. It connects to the loopback address with just the port and path of the URL, so
    // no outside host is ever contacted. A failed request gives an invalid QVariant.
    FetchingProvider() {
        QTextDocument::setDefaultResourceProvider([](const QUrl& url) -> QVariant {
            httplib::Client client("127.0.0.1", url.port());
            client.set_connection_timeout(2);
            const auto r = client.Get(url.path().toStdString().c_str());
            return r ? QVariant(QByteArray::fromStdString(r->body)) : QVariant();
        });
    }
    // Clears the process-wide provider so that documents of later tests do not go on fetching.
    ~FetchingProvider() { QTextDocument::setDefaultResourceProvider({}); }
};

// Each way HTML can name a resource gets its own URL: stylesheet link, style import, script,
// background and image. A local image file stands for what could be read from disk without any
// request.
TEST_F(PasteTest, PastedHtmlRunsNothingAndFetchesNothing) {
    // The server is declared before the provider, so the provider is removed before the server
    // stops.
    CountingServer server;
    FetchingProvider provider;
    QTemporaryDir dir;
    const QString local_image = dir.filePath("slika.png");
    QImage(4, 4, QImage::Format_RGB32).save(local_image);
    const QString html = QStringLiteral(
                             "<html><head><link rel=\"stylesheet\" href=\"%1\"><style>@import url(\"%2\");</style>"
                             "<script src=\"%3\"></script><script>document.write('vrinek')</script></head>"
                             "<body background=\"%4\"><p>Pozdrav <img src=\"%5\" width=10 height=10>"
                             "<img src=\"%6\"><b onclick=\"alert(1)\">svet</b></p></body></html>")
                             .arg(server.url("a.css"), server.url("b.css"), server.url("c.js"), server.url("d.png"),
                                  server.url("e.png"), QUrl::fromLocalFile(local_image).toString());

    // The harness fetches: a plain document asks the provider.
    {
        // This is the control. Without proof that a plain document does reach the server through
        // the provider, a count of zero further down would prove nothing.
        QTextDocument plain;
        plain.setHtml(html);
        plain.documentLayout();
        (void)plain.resource(QTextDocument::ImageResource, QUrl(server.url("e.png")));
        ASSERT_GT(server.requests.load(), 0);
        // A plain QTextDocument also reads local files by itself, so the refusal of this same file
        // further down means something.
        EXPECT_TRUE(plain.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local_image)).isValid());
    }
    // From here on the count belongs to the guarded documents alone, and the single check at the
    // end covers them all.
    server.requests = 0;

    // The converting paste, the platform's paste and the documents themselves: none.
    paste(mime({{"text/html", html.toUtf8()}}));
    // The exact match also shows that the images left no placeholder character in the text and
    // that the script's content was not taken as text.
    EXPECT_EQ(editor->Text(), "Pozdrav svet");
    // With the parameter gone, the same key now takes the platform's paste, which has to be just
    // as quiet.
    params->values.remove("CLIPBOARD_NOVI_PASTE");
    auto m = std::make_unique<QMimeData>();
    m->setHtml(html);
    paste(std::move(m));
    editor->grab();  // lays out and paints the images
    EXPECT_FALSE(editor->Text().contains("vrinek"));
    EXPECT_FALSE(editor->Text().contains("alert"));
    // The documents are also asked directly, because a resource might be skipped in layout and
    // still be handed out on request. Both the network image and the existing local file must come
    // back invalid.
    SafeTextDocument safe;
    safe.setHtml(html);
    EXPECT_FALSE(safe.resource(QTextDocument::ImageResource, QUrl(server.url("e.png"))).isValid());
    EXPECT_FALSE(safe.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local_image)).isValid());
    EXPECT_FALSE(editor->RichEdit()->document()->resource(QTextDocument::ImageResource, QUrl(server.url("e.png"))).isValid());
    EXPECT_EQ(server.requests.load(), 0);
}

}  // namespace
}  // namespace zeter
