// The tokens and answers the fuzz runs keep (fuzz/corpus/oauth_answers; odd first byte: a
// token on the first line and a key set after it), replayed as the target reads them:
// an OAuthError is the refusal, and an unsigned or unsigned-looking token never passes
// verification.
#include "mail/oauth/jwt_token.h"
#include "mail/oauth/oauth_broker.h"
#include "testsupport/fuzz_inputs.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(OAuthFuzzInputs, EveryKeptTokenIsVerifiedOnlyWithItsSignature) {
    int verified = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("oauth_answers")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const QByteArray input = in.bytes.mid(1);
        if (!(in.bytes[0] & 1)) {
            EXPECT_GE(oauth_validity_from(input), 0);
            continue;
        }
        const qsizetype eol = input.indexOf('\n');
        if (eol < 0) continue;
        const QString token = QString::fromUtf8(input.left(eol));
        const JwtJson set = JwtJson::parse(input.mid(eol + 1).toStdString(), nullptr, false);
        if (set.is_discarded()) continue;
        try {
            const TJWKList keys(set);
            const TJWT t = TJWTUtils::unpack(token, true, &keys);
            ++verified;
            EXPECT_NE(t.header().value("alg", std::string("none")), "none");
            EXPECT_FALSE(token.endsWith(u'.'));
        } catch (const OAuthError&) {
        }
    }
    EXPECT_GT(verified, 0) << "the seeds hold a token signed with its key";
}

}  // namespace
}  // namespace zeter
