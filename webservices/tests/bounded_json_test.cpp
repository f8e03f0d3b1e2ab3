// The bounded reading of answers on its own: the nesting limit exactly, the element count,
// the empty records, the memory of an answer against its size, and element-by-element reading of a list.
#include "webservices/cloud/bounded_json.h"

#include "webservices/cloud/cloud_records.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeter::cloud {
namespace {

using nlohmann::json;

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

QString refusal(const std::string& text, bool list, std::size_t record_bytes = 0) {
    try {
        if (list)
            read_bounded_json_array(text.data(), text.data() + text.size(), record_bytes, [](json&) {});
        else
            parse_bounded_json(text.data(), text.data() + text.size());
    } catch (const CloudRecordError& e) {
        return e.message();
    }
    return {};
}

TEST(BoundedJson, RefusesPastEachBoundAndAcceptsUpToIt) {
    EXPECT_EQ(refusal(nested(kMaxJsonDepth), false), QString());
    EXPECT_EQ(refusal(nested(kMaxJsonDepth), true), QString());
    EXPECT_TRUE(refusal(nested(kMaxJsonDepth + 1), false).contains("gnezdenje JSON je globlje od 64 ravni"));
    EXPECT_TRUE(refusal(nested(kMaxJsonDepth + 1), true).contains("gnezdenje JSON je globlje od 64 ravni"));
    const std::string deep = nested(200000);
    EXPECT_TRUE(parse_bounded_json_or_discarded(deep.data(), deep.data() + deep.size()).is_discarded());

    std::string zeros = "[0";
    for (qsizetype i = 1; i <= kMaxAnswerRecords; ++i) zeros += ",0";
    zeros += "]";
    EXPECT_EQ(refusal(zeros, true), QStringLiteral("Napaka v odgovoru strežnika: seznam ima več kot 1000000 zapisov."));
    zeros.resize(zeros.size() - 3);
    zeros += "]";
    EXPECT_EQ(refusal(zeros, true), QString()) << "exactly the most elements";

    // Empty records: each a whole record from two bytes of text, refused past their own count
    // however many other records stand between them.
    auto empties = [](qsizetype n) {
        std::string text = "[{\"a\":1}";
        for (qsizetype i = 0; i < n; ++i) text += ",{},{\"a\":1}";
        return text + "]";
    };
    EXPECT_EQ(refusal(empties(kMaxEmptyRecords), true, 64), QString());
    EXPECT_EQ(refusal(empties(kMaxEmptyRecords + 1), true, 64),
              QStringLiteral("Napaka v odgovoru strežnika: seznam ima več kot 1000 praznih zapisov."));

    // 100,000 records of 1 KB each from 800 KB of text: more than the answer may take.
    std::string small = "[{\"a\":1}";
    for (int i = 1; i < 100000; ++i) small += ",{\"a\":1}";
    small += "]";
    EXPECT_TRUE(refusal(small, true, 1024).contains("odgovor bi v pomnilniku zasedel več kot 18 MB"));
    EXPECT_EQ(refusal(small, true, 64), QString());

    for (const char* bad : {"", "[1,", "[1] x", "{\"a\":}", "nul"}) {
        EXPECT_EQ(refusal(bad, false), QStringLiteral("Napaka v odgovoru strežnika: odgovor ni veljaven JSON.")) << bad;
        EXPECT_FALSE(refusal(bad, true).isEmpty()) << bad;
    }
    for (const char* not_list : {"{}", "5", "\"[]\""})
        EXPECT_EQ(refusal(not_list, true), QStringLiteral("Napaka v odgovoru strežnika: odgovor ni seznam JSON.")) << not_list;
}

TEST(BoundedJson, ListsArriveElementByElementWithTheirWholeTrees) {
    const std::string text = R"([{"a":[1,{"b":"x"}],"c":null}, 7, "t", [], {"d":{"e":true}}])";
    std::vector<std::string> seen;
    read_bounded_json_array(text.data(), text.data() + text.size(), 0, [&](json& e) { seen.push_back(e.dump()); });
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"a":[1,{"b":"x"}],"c":null})", "7", "\"t\"", "[]",
                                              R"({"d":{"e":true}})"}));
    const json whole = parse_bounded_json(text.data(), text.data() + text.size());
    EXPECT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[0]["a"][1]["b"], "x");
}

}  // namespace
}  // namespace zeter::cloud
