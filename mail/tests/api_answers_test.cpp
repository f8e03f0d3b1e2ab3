// The Gmail and Graph answer readers on the answers the services give and on what a
// broken or hostile peer could send instead.
#include "mail/oauth/api_answers.h"
#include "testsupport/fuzz_inputs.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(ApiAnswers, GmailUserDataTakesTheTextMembersOnly) {
    // The JSON starts at the second byte of the stored input, so mid(1) drops the first.
    const GmailUserInfo user = gmail_user_info(::zeter::test::fuzz_input("oauth_answers", "gmail_user.json").mid(1));
    EXPECT_EQ(user.id, QStringLiteral("1077"));
    EXPECT_EQ(user.email, QStringLiteral("ana@example.com"));
    EXPECT_EQ(user.name, QStringLiteral("Ana Čebela"));
    // A number, a null and an array stand where text belongs; each must read as empty, so 1077 is
    // not turned into "1077".
    const GmailUserInfo numbers = gmail_user_info(R"({"id": 1077, "email": null, "name": ["x"]})");
    EXPECT_TRUE(numbers.id.isEmpty() && numbers.email.isEmpty() && numbers.name.isEmpty());
}

TEST(ApiAnswers, ErrorMessagesAreFoundWhereEachServicePutsThem) {
    EXPECT_EQ(gmail_error_message(::zeter::test::fuzz_input("oauth_answers", "gmail_error.json").mid(1)),
              QStringLiteral("Insufficient Permission"));
    EXPECT_EQ(graph_error_message(::zeter::test::fuzz_input("oauth_answers", "graph_error.json").mid(1)),
              QStringLiteral("Access is denied. Check credentials and try again."));
    struct Case {
        const char* body;
        const char* gmail;
        const char* graph;
    };
    // Each row holds a body and the message expected from the Gmail and the Graph reader. The row
    // with "top" and "first" tells them apart: Gmail takes the first entry of errors, Graph the
    // message directly under error. In the next row the first entry is no object, and the reader
    // must not move on to "second".
    const Case cases[] = {
        {"", "", ""},
        {"not json", "", ""},
        {R"([{"error": {"message": "m"}}])", "", ""},
        {R"({"error": "text"})", "", ""},
        {R"({"error": {"message": 5, "errors": []}})", "", ""},
        {R"({"error": {"message": "top", "errors": [{"message": "first"}, {"message": "second"}]}})", "first", "top"},
        {R"({"error": {"errors": ["first", {"message": "second"}]}})", "", ""},
        {R"({"error": {"message": "cut)", "", ""},
    };
    for (const Case& c : cases) {
        // Names the body in a failure, since all rows share the two checks below.
        SCOPED_TRACE(c.body);
        EXPECT_EQ(gmail_error_message(c.body), QString::fromUtf8(c.gmail));
        EXPECT_EQ(graph_error_message(c.body), QString::fromUtf8(c.graph));
    }
}

}  // namespace
}  // namespace zeter
