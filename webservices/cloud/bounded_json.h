#pragma once
// Reading the JSON answers of the cloud services within bounds, so that a broken or
// hostile server can neither crash the program nor take its memory: nesting is limited
// (a deeper answer is refused before anything walks it recursively), the memory the
// parsed values and the records made of them take is estimated as they arrive and
// limited per answer, and a list of records is read element by element, each element's
// tree alone in memory. Every refusal is a CloudRecordError with a clear text.

#include <nlohmann/json_fwd.hpp>

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <iosfwd>

namespace zeter::cloud {

// Deepest nesting of objects and arrays accepted in an answer.
inline constexpr int kMaxJsonDepth = 64;
// Most elements of one list in an answer.
inline constexpr qsizetype kMaxAnswerRecords = 1'000'000;
// Most empty records ({}) of one list: each is a whole record made of two bytes of text,
// so a list of them is refused while it is read, long before its records fill memory.
inline constexpr qsizetype kMaxEmptyRecords = 1'000;
// The memory the values of an answer may take: this many times its text, plus the floor.
// A list's records keep less than the text (no keys); a whole tree keeps every key.
inline constexpr qsizetype kListMemoryFactor = 3;
inline constexpr qsizetype kTreeMemoryFactor = 6;
inline constexpr qsizetype kAnswerMemoryFloor = qsizetype(16) << 20;

// The whole answer as one tree. Bad JSON, deeper nesting or more memory raise.
nlohmann::json parse_bounded_json(const char* begin, const char* end);
// Like parse_bounded_json, but an empty (discarded) value instead of an error.
nlohmann::json parse_bounded_json_or_discarded(const char* begin, const char* end);

// A JSON array read element by element: `take` gets each element's tree (it may take
// it apart); record_bytes is the size of the record each element becomes, counted with
// the texts it keeps against the answer's memory. Not an array, bad JSON, deeper
// nesting, more than kMaxAnswerRecords elements (kMaxEmptyRecords empty ones) or more
// memory raise; what `take`
// throws passes on.
void read_bounded_json_array(const char* begin, const char* end, std::size_t record_bytes,
                             const std::function<void(nlohmann::json& element)>& take);
// The same over a text read as it arrives (never held whole): text_read counts its bytes
// so far, and the memory bound grows with them.
void read_bounded_json_array(std::istream& text, const qsizetype& text_read, std::size_t record_bytes,
                             const std::function<void(nlohmann::json& element)>& take);

}  // namespace zeter::cloud
