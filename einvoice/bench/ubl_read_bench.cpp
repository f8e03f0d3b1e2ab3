// Reading a UBL invoice with TvESlog, next to the bare reference over the same bytes: a
// pugixml parse and a walk over its tree by hand that takes the same values the reader
// takes (the header's, and each line's: its number, quantity and unit, amount, the item's
// names, codes and tax category, the price) into records of the program's types (QString
// texts, double numbers), at 1, 3, 10 and 30 MiB. BM_ReadOverParseRatio runs both in turns
// at each size and gives the min, median and max of the ratio (read / (parse + walk)) over
// its rounds, and beside it the ratio to the parse alone; the table after the run shows how
// the median grows with the size. The goal is a median of at most 1.30 against the parse and
// walk at every size, and the program exits with 1 when the run misses it. Both sides run on
// one processor: the program pins itself to the first of those it may run on (taskset
// chooses which). Beside the clock, which a loaded machine spoils, the program counts
// the instructions of one read, one parse and walk, and one parse at each size under
// callgrind (when valgrind is installed) and prints their ratios: the same on every run,
// whatever the load. Callgrind collects only inside the counted turn's function
// (--toggle-collect by its name), so the program needs no valgrind header and is the same
// whether valgrind is installed or not.

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/reader/e_invoice_reader.h"

#include "benchsupport/ratio_growth.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QByteArray>

#include <QString>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// UBL schema namespaces have this shape; the binding recognises any family.
#define BENCH_UBL_URN "urn:oasis:names:tc:ubl:schema:xsd:"

QByteArray make_invoice(qsizetype target_size) {
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns=")" BENCH_UBL_URN R"(Invoice-2"
 xmlns:cac=")" BENCH_UBL_URN R"(CommonAggregateComponents-2"
 xmlns:cbc=")" BENCH_UBL_URN R"(CommonBasicComponents-2">
  <cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID>
  <cbc:ID>2024-000123</cbc:ID>
  <cbc:IssueDate>2024-03-05</cbc:IssueDate>
  <cbc:DueDate>2024-04-04</cbc:DueDate>
  <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>
  <cbc:Note>Benchmark invoice</cbc:Note>
  <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
  <cac:AccountingSupplierParty><cac:Party>
    <cac:PartyName><cbc:Name>Dobavitelj d.o.o.</cbc:Name></cac:PartyName>
    <cac:PostalAddress><cbc:StreetName>Glavna cesta 1</cbc:StreetName><cbc:CityName>Ljubljana</cbc:CityName>
      <cbc:PostalZone>1000</cbc:PostalZone><cac:Country><cbc:IdentificationCode>SI</cbc:IdentificationCode></cac:Country></cac:PostalAddress>
    <cac:PartyTaxScheme><cbc:CompanyID>SI12345678</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>
    <cac:PartyLegalEntity><cbc:RegistrationName>Dobavitelj d.o.o.</cbc:RegistrationName><cbc:CompanyID>1234567000</cbc:CompanyID></cac:PartyLegalEntity>
  </cac:Party></cac:AccountingSupplierParty>
  <cac:AccountingCustomerParty><cac:Party>
    <cac:PartyName><cbc:Name>Kupec d.d.</cbc:Name></cac:PartyName>
    <cac:PostalAddress><cbc:StreetName>Stranska ulica 2</cbc:StreetName><cbc:CityName>Maribor</cbc:CityName>
      <cbc:PostalZone>2000</cbc:PostalZone></cac:PostalAddress>
    <cac:PartyTaxScheme><cbc:CompanyID>SI87654321</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>
  </cac:Party></cac:AccountingCustomerParty>
  <cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentID>SI00 2024-123</cbc:PaymentID>
    <cac:PayeeFinancialAccount><cbc:ID>SI56020170014356205</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans>
  <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">22.00</cbc:TaxAmount>
    <cac:TaxSubtotal><cbc:TaxableAmount currencyID="EUR">100.00</cbc:TaxableAmount><cbc:TaxAmount currencyID="EUR">22.00</cbc:TaxAmount>
      <cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>22</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>
  </cac:TaxTotal>
  <cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID="EUR">100.00</cbc:LineExtensionAmount>
    <cbc:TaxExclusiveAmount currencyID="EUR">100.00</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID="EUR">122.00</cbc:TaxInclusiveAmount>
    <cbc:PayableAmount currencyID="EUR">122.00</cbc:PayableAmount></cac:LegalMonetaryTotal>
)";
    for (int i = 1; xml.size() < target_size; ++i) {
        xml += QByteArray(R"(  <cac:InvoiceLine>
    <cbc:ID>)") + QByteArray::number(i) + R"(</cbc:ID>
    <cbc:InvoicedQuantity unitCode="PCE">3</cbc:InvoicedQuantity>
    <cbc:LineExtensionAmount currencyID="EUR">30.00</cbc:LineExtensionAmount>
    <cac:Item>
      <cbc:Description>Artikel z daljšim opisom, številka )" + QByteArray::number(i) + R"(</cbc:Description>
      <cbc:Name>Artikel )" + QByteArray::number(i) + R"(</cbc:Name>
      <cac:SellersItemIdentification><cbc:ID>A)" + QByteArray::number(i) + R"(</cbc:ID></cac:SellersItemIdentification>
      <cac:StandardItemIdentification><cbc:ID schemeID="0160">38312345)" + QByteArray::number(10000 + i % 90000) + R"(</cbc:ID></cac:StandardItemIdentification>
      <cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>22</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory>
    </cac:Item>
    <cac:Price><cbc:PriceAmount currencyID="EUR">10.00</cbc:PriceAmount><cbc:BaseQuantity unitCode="PCE">1</cbc:BaseQuantity></cac:Price>
  </cac:InvoiceLine>
)";
    }
    xml += "</Invoice>\n";
    return xml;
}

// The sizes the ratio is held at, in MiB: the 3 MiB of the goal and the sizes around it.
constexpr int k_sizes_mib[] = {1, 3, 10, 30};
constexpr int k_main_size_mib = 3;

// One document per size, made on first use and kept for the run.
const QByteArray& invoice(int mib = k_main_size_mib) {
    static std::map<int, QByteArray> made;
    auto it = made.find(mib);
    if (it == made.end()) it = made.emplace(mib, make_invoice(qsizetype(mib) * 1024 * 1024)).first;
    return it->second;
}

void BM_BarePugixmlParse(benchmark::State& state) {
    const QByteArray& xml = invoice();
    for (auto _ : state) {
        pugi::xml_document doc;
        const bool ok = doc.load_buffer(xml.constData(), std::size_t(xml.size()));
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}

void BM_TvESlogReadUbl(benchmark::State& state) {
    const QByteArray& xml = invoice();
    qsizetype lines = 0;
    for (auto _ : state) {
        zeter::einvoice::TvESlog reader;
        reader.ParsajXml(xml);
        if (!reader.bufHeader.blnAssigned || reader.XmlSlog != 3) state.SkipWithError("the invoice was not read");
        lines = reader.bufPostavka.size();
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
    state.counters["lines"] = double(lines);
}

// One parse or one read of the invoice into a result that outlives the measure: as on the
// clock, making the result is measured and freeing it is not. False when the read failed.
bool parse_into(pugi::xml_document& doc, const QByteArray& xml) {
    return bool(doc.load_buffer(xml.constData(), std::size_t(xml.size())));
}

// What the bare walk takes from the document, in the program's types.
struct BareLine {
    double id = 0, quantity = 0, amount = 0, percent = 0, price = 0, base_quantity = 1;
    QString unit, name, description, sellers_id, standard_id, category;
};
struct BareInvoice {
    QString id, issue_date, type, due_date, note;
    std::vector<BareLine> lines;
};

// An element's name without its prefix.
std::string_view local_name(pugi::xml_node n) {
    const std::string_view name = n.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

QString text_of(pugi::xml_node n) {
    const std::string_view v = n.child_value();
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

double number_of(pugi::xml_node n) {
    const std::string_view v = n.child_value();
    double d = 0;
    std::from_chars(v.data(), v.data() + v.size(), d);
    return d;
}

// The first child element of that local name's ID, as text.
QString id_of(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == "ID") return text_of(c);
    return {};
}

// Each aggregate's children walked once, as a reader by hand would.
void walk_item(pugi::xml_node item, BareLine& l) {
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view n = local_name(c);
        if (n == "Name")
            l.name = text_of(c);
        else if (n == "Description")
            l.description = text_of(c);
        else if (n == "SellersItemIdentification")
            l.sellers_id = id_of(c);
        else if (n == "StandardItemIdentification")
            l.standard_id = id_of(c);
        else if (n == "ClassifiedTaxCategory")
            for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling()) {
                if (t.type() != pugi::node_element) continue;
                if (local_name(t) == "ID")
                    l.category = text_of(t);
                else if (local_name(t) == "Percent")
                    l.percent = number_of(t);
            }
    }
}

BareLine walk_line(pugi::xml_node line) {
    BareLine l;
    for (pugi::xml_node c = line.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view n = local_name(c);
        if (n == "ID")
            l.id = number_of(c);
        else if (n == "InvoicedQuantity") {
            l.quantity = number_of(c);
            l.unit = QString::fromUtf8(c.attribute("unitCode").value());
        } else if (n == "LineExtensionAmount")
            l.amount = number_of(c);
        else if (n == "Item")
            walk_item(c, l);
        else if (n == "Price")
            for (pugi::xml_node p = c.first_child(); p; p = p.next_sibling()) {
                if (p.type() != pugi::node_element) continue;
                if (local_name(p) == "PriceAmount")
                    l.price = number_of(p);
                else if (local_name(p) == "BaseQuantity")
                    l.base_quantity = number_of(p);
            }
    }
    return l;
}

// The bare reference: the parse, then the walk over its tree. False when either failed.
bool walk_into(pugi::xml_document& doc, BareInvoice& out, const QByteArray& xml) {
    if (!parse_into(doc, xml)) return false;
    for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view n = local_name(c);
        if (n == "InvoiceLine")
            out.lines.push_back(walk_line(c));
        else if (n == "ID")
            out.id = text_of(c);
        else if (n == "IssueDate")
            out.issue_date = text_of(c);
        else if (n == "InvoiceTypeCode")
            out.type = text_of(c);
        else if (n == "DueDate")
            out.due_date = text_of(c);
        else if (n == "Note")
            out.note = text_of(c);
    }
    return !out.lines.empty() && !out.id.isEmpty();
}

bool read_into(zeter::einvoice::TvESlog& reader, const QByteArray& xml) {
    reader.ParsajXml(xml);
    return reader.bufHeader.blnAssigned && reader.XmlSlog == 3 && !reader.bufPostavka.isEmpty();
}

void BM_BareParseAndWalk(benchmark::State& state) {
    const QByteArray& xml = invoice();
    std::size_t lines = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        BareInvoice walked;
        if (!walk_into(doc, walked, xml)) state.SkipWithError("the bare walk failed");
        lines = walked.lines.size();
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
    state.counters["lines"] = double(lines);
}

constexpr double k_goal = 1.30;
// Each size's rounds; the benchmark library calls a benchmark more than once (to learn
// how many rounds fill its time), and its last call, the longest, is the one kept: the
// read over the parse and walk, and over the parse alone.
std::map<int, std::vector<double>> g_rounds, g_parse_rounds;

// Both in each round, the one that goes first changing every round, so that both see the
// same machine; a round's ratio is its read time over its parse and walk time (the parse
// timed apart inside it). The argument is the document's size in MiB.
void BM_ReadOverParseRatio(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const int mib = int(state.range(0));
    const QByteArray& xml = invoice(mib);
    std::vector<double> ratios, parse_ratios;
    double best_parse = 1e30, best_walk = 1e30, best_read = 1e30;
    for (auto _ : state) {
        double parse = 0, walk = 0, read = 0;
        for (int side = 0; side < 2; ++side) {
            const bool reference_now = (side == 0) == (ratios.size() % 2 == 0);
            const auto t0 = clock::now();
            if (reference_now) {
                pugi::xml_document doc;
                BareInvoice walked;
                if (!parse_into(doc, xml)) {
                    state.SkipWithError("the bare parse failed");
                    return;
                }
                parse = std::chrono::duration<double>(clock::now() - t0).count();
                doc.reset();
                const auto t1 = clock::now();
                if (!walk_into(doc, walked, xml)) {
                    state.SkipWithError("the bare walk failed");
                    return;
                }
                walk = std::chrono::duration<double>(clock::now() - t1).count();
                benchmark::DoNotOptimize(walked.lines.size());
            } else {
                zeter::einvoice::TvESlog reader;
                if (!read_into(reader, xml)) {
                    state.SkipWithError("the invoice was not read");
                    return;
                }
                benchmark::DoNotOptimize(reader.bufPostavka.size());
                read = std::chrono::duration<double>(clock::now() - t0).count();
            }
        }
        best_parse = std::min(best_parse, parse);
        best_walk = std::min(best_walk, walk);
        best_read = std::min(best_read, read);
        ratios.push_back(read / walk);
        parse_ratios.push_back(read / parse);
    }
    const bench::RatioSpread spread = bench::spread_of(ratios);
    g_rounds[mib] = ratios;
    g_parse_rounds[mib] = parse_ratios;
    state.counters["ratio_min"] = spread.min;
    state.counters["ratio_median"] = spread.median;
    state.counters["ratio_max"] = spread.max;
    state.counters["over_parse_median"] = bench::spread_of(parse_ratios).median;
    state.counters["parse_MBps"] = double(xml.size()) / best_parse / 1e6;
    state.counters["walk_MBps"] = double(xml.size()) / best_walk / 1e6;
    state.counters["read_MBps"] = double(xml.size()) / best_read / 1e6;
}

constexpr std::string_view k_count_flag = "--count-one=";

// The sides a turn can run.
enum class Side { Parse, Walk, Read };

std::optional<Side> side_named(std::string_view name) {
    if (name == "parse") return Side::Parse;
    if (name == "walk") return Side::Walk;
    if (name == "read") return Side::Read;
    return std::nullopt;
}

// What a turn makes, kept past it.
struct TurnResult {
    std::optional<pugi::xml_document> doc;
    std::optional<BareInvoice> walked;
    std::optional<zeter::einvoice::TvESlog> reader;
};

bool turn(Side side, const QByteArray& xml, TurnResult& r) {
    switch (side) {
    case Side::Parse: return parse_into(r.doc.emplace(), xml);
    case Side::Walk: return walk_into(r.doc.emplace(), r.walked.emplace(), xml);
    case Side::Read: return read_into(r.reader.emplace(), xml);
    }
    return false;
}

// One turn of a side: made and filled inside the call, freed after it by the caller, as
// on the clock. Callgrind counts what runs inside this function (its name is the
// --toggle-collect pattern below), so it is never inlined or cloned.
[[gnu::noipa]] bool bench_counted_turn(Side side, const QByteArray& xml, TurnResult& r) { return turn(side, xml, r); }

// Run under callgrind with collection off: one uncounted turn (the static tables and the
// allocator warm, as in a loop of turns), then the counted one. The flag's value is the
// side and the size in MiB, "read:3".
int count_one(std::string_view what) {
    const std::size_t colon = what.find(':');
    if (colon == std::string_view::npos) return 2;
    const std::optional<Side> side = side_named(what.substr(0, colon));
    if (!side) return 2;
    const QByteArray& xml = invoice(std::atoi(std::string(what.substr(colon + 1)).c_str()));
    {
        TurnResult warm;
        if (!turn(*side, xml, warm)) return 1;
    }
    TurnResult counted;
    return bench_counted_turn(*side, xml, counted) ? 0 : 1;
}

// The instructions that callgrind counted for one side at one size, from its "summary:"
// line; its output goes to a private folder of its own.
std::optional<double> counted_instructions(const char* self, const char* side, int mib) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/einvoice_bench.XXXXXX";
    if (!mkdtemp(folder.data())) return std::nullopt;
    const std::string out = folder + "/" + side + ".callgrind";
    const std::string out_flag = "--callgrind-out-file=" + out;
    const std::string side_flag = std::string(k_count_flag) + side + ":" + std::to_string(mib);
    const pid_t child = fork();
    if (child < 0) {
        rmdir(folder.c_str());
        return std::nullopt;
    }
    if (child == 0) {
        const char* args[] = {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                              "--toggle-collect=*bench_counted_turn*", "-q", out_flag.c_str(),
                              self, side_flag.c_str(), nullptr};
        execvp(args[0], const_cast<char* const*>(args));
        _exit(127);
    }
    int status = 0;
    std::optional<double> total;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("summary:", 0) == 0) total = std::stod(line.substr(8));
    }
    std::remove(out.c_str());
    rmdir(folder.c_str());
    return total;
}

// The instruction ratio at every size, through the same table as the clock's (one count
// per size: its min, median and max are the same).
void print_instruction_ratios() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    bench::RatioGrowth counted("UBL read over bare pugixml parse and walk, instructions (callgrind)", "MiB");
    for (const int mib : k_sizes_mib) {
        const auto parse = counted_instructions(path, "parse", mib);
        const auto walk = parse ? counted_instructions(path, "walk", mib) : std::nullopt;
        const auto read = walk ? counted_instructions(path, "read", mib) : std::nullopt;
        if (!parse || !walk || !read || *parse <= 0 || *walk <= 0) {
            std::printf("instructions (callgrind): not counted (valgrind not found or the run failed)\n");
            return;
        }
        std::printf(
            "instructions (callgrind) at %d MiB: read %.0f, parse and walk %.0f, parse %.0f, ratio %.3f "
            "(to the parse alone %.3f)\n",
            mib, *read, *walk, *parse, *read / *walk, *read / *parse);
        counted.add(mib, {*read / *walk});
    }
    counted.print(stdout);
}

}  // namespace

BENCHMARK(BM_BarePugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParseAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TvESlogReadUbl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOverParseRatio)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Arg(k_sizes_mib[0])
    ->Arg(k_sizes_mib[1])
    ->Arg(k_sizes_mib[2])
    ->Arg(k_sizes_mib[3]);

// Freed pages stay with the process, as they do in a program that has run a while:
// otherwise glibc hands the document's memory back after every iteration and both
// figures measure the kernel's page faults rather than parsing.
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).starts_with(k_count_flag))
        return count_one(std::string_view(argv[1]).substr(k_count_flag.size()));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
                break;
            }
    }
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) std::printf("load average (1 min) after the clock: %.2f\n", load[0]);
    bench::RatioGrowth clock("UBL read over bare pugixml parse and walk, clock", "MiB");
    for (const auto& [mib, ratios] : g_rounds) clock.add(mib, ratios);
    clock.print(stdout);
    bench::RatioGrowth over_parse("UBL read over bare pugixml parse alone, clock", "MiB");
    for (const auto& [mib, ratios] : g_parse_rounds) over_parse.add(mib, ratios);
    over_parse.print(stdout);
    std::fflush(stdout);
    print_instruction_ratios();
    if (g_rounds.empty()) return 0;  // a filter left the ratio out
    if (const double worst = clock.worst_median(); worst > k_goal) {
        std::fprintf(stderr, "read over parse and walk: median ratio %.3f at its worst size, goal at most %.2f\n",
                     worst, k_goal);
        return 1;
    }
    return 0;
}
