// SPDX-License-Identifier: GPL-2.0-or-later
// The reader of the network configuration file: elements, lines, comments,
// quotes, keywords, machine entries and their fill, every report with its
// line, the VORN variables and the search for the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "net/config_file.h"
#include "support/scratch_folder.h"

namespace starwake {
namespace {

// Carries what one parse of a text leaves behind. readText hands pointers to config and reports to
// a reader, so both fill up while the text is read, and ok is the reader's own verdict. Reports
// can exist while ok is true, since an unknown keyword is reported but does not stop the reading.
// When ok is false, config holds what was set before the failing element.
struct Result {
    bool ok;
    networkconfig config;
    std::vector<configreport> reports;
};

// Runs the reader in its required order: beginConfig binds it to the result, readConfigText
// consumes the text, endConfig closes a successful read. The text goes in as pointer and length,
// with no file, search path or VORN variable involved, so these tests depend on the string alone.
Result readText(const std::string& text) {
    Result r;
    configreader reader;
    beginConfig(&reader, &r.config, &r.reports);
    r.ok = readConfigText(&reader, text.data(), text.size());
    // A failed read is not closed, so a test that expects failure sees config as the reader left
    // it when it stopped.
    if (r.ok) endConfig(&reader);
    return r;
}

using Reports = std::vector<std::pair<int, int>>;  // line, code

// Keeps only line and code, in the order reported, so that a whole run of reports can be compared
// with a literal list. A missing, extra or reordered report fails the comparison.
Reports reportsOf(const Result& r) {
    Reports out;
    for (const configreport& c : r.reports) out.emplace_back(c.line, c.code);
    return out;
}

// Each byte is promoted to int by std::to_string, so it prints as a decimal number and not as a
// character. Leading zeros do not survive the round trip.
std::string ipText(const uint8_t ip[4]) {
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

// The order matters as well as the spelling: tests below pick keywords by index. Entry 0 is
// "name", and entries 1 to 29, "host" to "ftpoptions", belong to a machine. A keyword inserted
// among them shifts that boundary.
TEST(ConfigFile, TheKeywordTableInItsOrder) {
    const char* expected =
        "name host hostip gateway color erase scrollback retrans rwin maxseg mtu nameserver "
        "contime crmap duplex vtwrap vtwidth font fsize nfcolor nbcolor bfcolor bbcolor ufcolor "
        "ubcolor rfcolor rbcolor clearsave port ftpoptions domainretry netmask myip hpfile "
        "psfile tekfile myname concolor hardware address ioaddr domain interrupt bios tek video "
        "ftp rcp passfile capfile termtype nameservertype copyfrom arptime zone domaintime "
        "keyfile wire cursortop cursorbottom windowgoaway autoscroll clock broadcast outputfile "
        "beep services";
    std::string joined;
    for (int k = 0; k < CONFIG_KEYWORD_COUNT; ++k) {
        if (k > 0) joined += " ";
        joined += CONFIG_KEYWORDS[k];
    }
    EXPECT_EQ(joined, expected);
}

// Every keyword is known, in any letter case, inside an entry; the ones the
// game does not use are kept as written.
TEST(ConfigFile, EveryKeywordIsRead) {
    // The entry must be opened first, since the machine keywords fail without one. The loop
    // therefore starts at 1, after "name".
    std::string text = "name=m\n";
    for (int k = 1; k < CONFIG_KEYWORD_COUNT; ++k) {
        std::string word = CONFIG_KEYWORDS[k];
        // Odd indexes get a capital first letter, for example "Host" at 1, while "hostip" at 2
        // stays lower case, so one pass covers both spellings.
        if (k % 2 == 1) word[0] = static_cast<char>(std::toupper(word[0]));
        const std::string lower = CONFIG_KEYWORDS[k];
        std::string value = "7";
        // These four are parsed as dotted addresses and would be reported with the plain value
        // "7". The other keywords take "7" without a report, even copyfrom, which then names an
        // entry that does not exist.
        if (lower == "hostip" || lower == "netmask" || lower == "myip" || lower == "broadcast") {
            value = "10.0.0.7";
        }
        text += word + "=" + value + "\n";
    }
    const Result r = readText(text);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.reports.empty());
    ASSERT_EQ(r.config.machines.size(), 1u);
    const machineentry& m = r.config.machines[0];
    EXPECT_EQ(m.host, "7");
    // Unused keywords are kept in two places: those of a machine go into the current entry's map,
    // as "color" does, and the rest into the map of the whole configuration, as "termtype" does.
    // Both maps are keyed by the lower-case word, whatever the text used.
    EXPECT_EQ(m.other.at("color"), "7");
    EXPECT_EQ(m.other.at("ftpoptions"), "7");
    EXPECT_EQ(r.config.other.at("termtype"), "7");
    EXPECT_EQ(r.config.other.at("services"), "7");
    EXPECT_EQ(ipText(r.config.broadcast), "10.0.0.7");
}

// The plain form and the forms a player might write set the same value.
TEST(ConfigFile, KeywordAndValueSeparators) {
    // A run of separators counts as one. Blanks, '=', ':', ';', control characters and line ends
    // all separate, so a value may even stand on the line after its keyword. No form yields an
    // empty element between two separators.
    const char* forms[] = {
        "myip=192.168.0.5",
        "MYIP=192.168.0.5",
        "myip = 192.168.0.5",
        "myip:192.168.0.5",
        "MyIp 192.168.0.5",
        "myip;192.168.0.5",
        "\t myip\t=\t192.168.0.5\n",
        "myip=:;= 192.168.0.5;",
        "myip\x01\x1f=\r\n192.168.0.5",
        "myip=\"192.168.0.5\"",
        "myip=192.168.0.5 # this PC",
        "# a comment\nmyip=192.168.0.5#x",
    };
    for (const char* form : forms) {
        const Result r = readText(form);
        EXPECT_TRUE(r.ok) << form;
        EXPECT_TRUE(r.reports.empty()) << form;
        EXPECT_EQ(ipText(r.config.myip), "192.168.0.5") << form;
    }
}

TEST(ConfigFile, QuotedValuesKeepBlanksAndHashes) {
    // Two settings share a line, and the separators inside the quotes are plain characters. The
    // empty quotes still count as an element: if they were skipped, "hostip" would become the
    // machine's name and the address an unknown keyword.
    const Result r = readText(
        "domain=\"games lan # two\"   myname=\"a:b;c=d\"\n"
        "name=\"\" hostip=1.2.3.4");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_EQ(r.config.domain, "games lan # two");
    EXPECT_EQ(r.config.other.at("myname"), "a:b;c=d");
    ASSERT_EQ(r.config.machines.size(), 1u);
    EXPECT_EQ(r.config.machines[0].name, "");
    // A quote inside an element goes on with the same element.
    EXPECT_EQ(readText("domain=ab\"c d\"").config.domain, "abc d");
}

// '#' ends what the line holds, also in the middle of an element; the line
// end still ends the element, so "my#ip" is the keyword "my".
TEST(ConfigFile, Comments) {
    const Result r = readText("my#ip=1.2.3.4\nmyip=5.6.7.8#9\n#myip=9.9.9.9");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(reportsOf(r), (Reports{{1, CONFIG_BAD_KEYWORD}}));
    EXPECT_EQ(ipText(r.config.myip), "5.6.7.8");
}

// Lines are counted at '\n' and '\r'; a DOS line end counts once.
TEST(ConfigFile, LineNumbers) {
    const Result r = readText("a\nb\r\nc\rd\n\n\ne\r\n\r\nf");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(reportsOf(r), (Reports{{1, 902}, {2, 902}, {3, 902}, {4, 902}, {7, 902}, {9, 902}}));
}

// An unknown keyword is reported with its line; the element after it is
// read as a keyword again, and the file is read on.
TEST(ConfigFile, UnknownKeywordsGoOn) {
    const Result r = readText(
        "myip=1.1.1.1\nvideo=ega\nfrobnicate=3\ndomain=lan\n"
        "zzz myip 2.2.2.2\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(reportsOf(r), (Reports{{3, 902}, {3, 902}, {5, 902}}));
    EXPECT_EQ(r.config.domain, "lan");
    EXPECT_EQ(ipText(r.config.myip), "2.2.2.2");
}

// An element holds at most 201 characters. The lengths 200, 201 and 202 test both sides of that
// limit, plain and in quotes.
TEST(ConfigFile, ElementLength) {
    const std::string e201(201, 'a');
    const std::string e202(202, 'a');
    const std::string e200(200, 'b');
    Result r = readText("domain=" + e201 + "\nmyip=1.2.3.4");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.config.domain, e201);
    EXPECT_EQ(ipText(r.config.myip), "1.2.3.4");

    r = readText("domain=x\n\ndomain=" + e202 + "\nmyip=1.2.3.4");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(reportsOf(r), (Reports{{3, CONFIG_TOO_LONG}}));
    EXPECT_EQ(ipText(r.config.myip), "127.0.0.1");  // not read: reading stopped

    // In quotes, the closing quote is one more character to a full element.
    r = readText("domain=\"" + e200 + "\"");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.config.domain, e200);
    // The 201 characters already fill the element, so the closing quote is one too many. With 200
    // characters there was still room for it.
    r = readText("domain=\"" + e201 + "\"");
    EXPECT_EQ(reportsOf(r), (Reports{{1, CONFIG_TOO_LONG}}));
    // Here the opening quote is what arrives at a full element, and it is refused in the same way.
    r = readText("domain=" + e201 + "\"x\"");
    EXPECT_EQ(reportsOf(r), (Reports{{1, CONFIG_TOO_LONG}}));
    // The element ends at the text's end.
    r = readText("domain=" + e201);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.config.domain, e201);
}

// The report names the line on which the quote was opened, and either '\r' or '\n' counts as the
// end of that line. A quote further down cannot close it.
TEST(ConfigFile, AQuoteMustCloseOnItsLine) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"domain=\"lan\nmyip=1.2.3.4\"", 1},
        {"\n\ndomain=\"lan  \r\nx\"", 3},
        {"myip=1.2.3.4\r\n\r\n\"\n\"", 3},
    };
    for (const auto& c : cases) {
        const Result r = readText(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        // Exactly one report is expected: in the last case the second quote is also unclosed, but
        // reading has stopped before it.
        EXPECT_EQ(reportsOf(r), (Reports{{c.line, CONFIG_MISSING_QUOTE}})) << c.text;
    }
}

TEST(ConfigFile, MachineKeywordsNeedANameFirst) {
    int machineKeywords = 0;
    for (int k = 1; k < CONFIG_KEYWORD_COUNT; ++k) {
        const std::string word = CONFIG_KEYWORDS[k];
        // The value is a valid dotted address, so the address keywords cannot fail for their value
        // and hide the reason under test. The name comes only afterwards; an entry made from it
        // would show that reading had gone on past the error.
        const Result r = readText("myip=1.2.3.4\n\n" + word + "=1.2.3.4\nname=x");
        // Index 29 is "ftpoptions", the last of the leading block of machine keywords. "copyfrom"
        // stands later in the table and has to be named separately.
        const bool machine = k <= 29 || word == "copyfrom";
        if (machine) {
            ++machineKeywords;
            EXPECT_FALSE(r.ok) << word;
            EXPECT_EQ(reportsOf(r), (Reports{{3, CONFIG_NAME_FIRST}})) << word;
            EXPECT_TRUE(r.config.machines.empty()) << word;
        } else {
            EXPECT_TRUE(r.ok) << word;
        }
    }
    // The 29 keywords of the block and "copyfrom" make 30. This catches a table change that moves
    // the boundary without the condition above being adapted.
    EXPECT_EQ(machineKeywords, 30);
}

// Every report with its line and whether start-up goes on.
TEST(ConfigFile, EveryReport) {
    const struct {
        const char* text;
        int line;
        int code;
        bool fails;
    } cases[] = {
        {"\nwarp", 2, CONFIG_BAD_KEYWORD, false},
        {"hostip=1.2.3.4", 1, CONFIG_NAME_FIRST, true},
        {"name=a\nhostip=1.2.3", 2, CONFIG_BAD_HOSTIP, true},
        {"name=a hostip=1.2.3.256", 1, CONFIG_BAD_HOSTIP, true},
        {"name=a hostip=vega", 1, CONFIG_BAD_HOSTIP, true},
        {"\n\nnetmask=255.255.0", 3, CONFIG_BAD_NETMASK, true},
        {"netmask=\"\"", 1, CONFIG_BAD_NETMASK, true},
        {"myip=dhcp", 1, CONFIG_BAD_MYIP, true},
        {"myip=1.2.3.4.5", 1, CONFIG_BAD_MYIP, true},
        {"broadcast=255.255.255", 1, CONFIG_BAD_MYIP, true},
    };
    for (const auto& c : cases) {
        // The added line works as a probe: domain becomes "after" only if the reader got past the
        // case's own text.
        const Result r = readText(std::string(c.text) + "\ndomain=after");
        EXPECT_EQ(reportsOf(r), (Reports{{c.line, c.code}})) << c.text;
        EXPECT_EQ(r.ok, !c.fails) << c.text;
        EXPECT_EQ(configReportFails(c.code), c.fails);
        // A report that fails stops the reading: the line after is not read.
        EXPECT_EQ(r.config.domain, c.fails ? "" : "after") << c.text;
    }
    // These codes are not raised by the table above, so only their classification is checked here.
    // CONFIG_NO_MEMORY is the one among them that does not count as a failure.
    EXPECT_TRUE(configReportFails(CONFIG_NO_FILE));
    EXPECT_TRUE(configReportFails(CONFIG_TOO_LONG));
    EXPECT_TRUE(configReportFails(CONFIG_MISSING_QUOTE));
    EXPECT_FALSE(configReportFails(CONFIG_NO_MEMORY));
}

TEST(ConfigFile, BuiltInValues) {
    // A lone name creates an entry without setting anything in it, so every other value checked
    // here is a built-in one. There is no "default" entry that could supply different numbers.
    const Result r = readText("name=vega");
    const networkconfig& c = r.config;
    EXPECT_EQ(c.myipSource, MYIP_GIVEN);
    EXPECT_EQ(ipText(c.myip), "127.0.0.1");
    EXPECT_FALSE(c.hasNetmask);
    EXPECT_EQ(ipText(c.broadcast), "255.255.255.255");
    EXPECT_EQ(c.domain, "");
    EXPECT_EQ(c.hardware, "atalk");
    EXPECT_EQ(c.interrupt, 3u);
    EXPECT_EQ(c.cardAddress, 0xd000u);
    EXPECT_EQ(c.ioAddress, 0x300u);
    EXPECT_EQ(c.domainRetry, 3);
    EXPECT_EQ(c.domainTime, 4);
    EXPECT_EQ(c.arpTime, 4);
    ASSERT_EQ(c.machines.size(), 1u);
    const machineentry& m = c.machines[0];
    EXPECT_FALSE(m.hasIp);
    EXPECT_EQ(m.contime.value, 20);
    EXPECT_EQ(m.retrans.value, 5);
    EXPECT_EQ(m.rwin.value, 1024);
    EXPECT_EQ(m.maxseg.value, 1024);
    EXPECT_EQ(m.mtu.value, 512);
    EXPECT_EQ(m.gateway.value, 0);
    EXPECT_EQ(m.nameserver.value, 0);
}

TEST(ConfigFile, GlobalSettings) {
    const Result r = readText(
        "myip=RaRp netmask=255.255.255.0 broadcast=10.0.0.255 domain=lan.example\n"
        "domainretry=1 domaintime=1 arptime=0\n"  // ignored: too small
        "interrupt=a address=c800 ioaddr=0x280\n");
    // Values that are too small are ignored without failing the read, which is why ok stays true
    // while the three counts below keep their built-in values.
    EXPECT_TRUE(r.ok);
    const networkconfig& c = r.config;
    EXPECT_EQ(c.myipSource, MYIP_RARP);
    EXPECT_TRUE(c.hasNetmask);
    EXPECT_EQ(ipText(c.netmask), "255.255.255.0");
    EXPECT_EQ(ipText(c.broadcast), "10.0.0.255");
    EXPECT_EQ(c.domain, "lan.example");
    EXPECT_EQ(c.domainRetry, 3);
    EXPECT_EQ(c.domainTime, 4);
    EXPECT_EQ(c.arpTime, 4);
    // The card's numbers are read as hexadecimal, with or without the 0x prefix: "a" gives 10 and
    // "c800" gives 0xc800.
    EXPECT_EQ(c.interrupt, 10u);
    EXPECT_EQ(c.cardAddress, 0xc800u);
    EXPECT_EQ(c.ioAddress, 0x280u);

    // The other side of the lower limits: domainretry accepts 2 where 1 was refused, and arptime
    // accepts 1 where 0 was refused. In "9x" the digits count and the rest is dropped.
    const Result s = readText("myip=BOOTP domainretry=2 domaintime=9x arptime=1");
    EXPECT_EQ(s.config.myipSource, MYIP_BOOTP);
    EXPECT_EQ(s.config.domainRetry, 2);
    EXPECT_EQ(s.config.domainTime, 9);
    EXPECT_EQ(s.config.arpTime, 1);
}

// The hardware name is stored in lower case and cut to nine characters, so "PacketDriverX" becomes
// "packetdri". The driver is chosen separately from partial names: "505" finds 3c505 and "800"
// finds wd8003, while the longer "8003a" has to reach wd8003a. A name that matches nothing gets
// "ethernet".
TEST(ConfigFile, TheCardsDriverByItsName) {
    const struct {
        const char* value;
        const char* hardware;
        const char* driver;
    } cases[] = {
        {"ISOLAN", "isolan", "bicc"},   {"bicc", "bicc", "bicc"},
        {"3c505", "3c505", "3c505"},    {"505", "505", "3c505"},
        {"dn", "dn", "decnet"},         {"star10", "star10", "starlan"},
        {"packet", "packet", "packet"}, {"PacketDriverX", "packetdri", "packet"},
        {"ni9210", "ni9210", "ni9210"}, {"92", "92", "ni9210"},
        {"mi", "mi", "ni5210"},         {"nicps", "nicps", "nicps"},
        {"pcnic", "pcnic", "nicpc"},    {"wd8003a", "wd8003a", "wd8003a"},
        {"wd8013", "wd8013", "wd8003"}, {"8003a", "8003a", "wd8003a"},
        {"800", "800", "wd8003"},       {"3c523", "3c523", "3c523"},
        {"503", "503", "3c503"},        {"apple", "apple", "atalk"},
        {"r501", "r501", "r501"},       {"ne2000", "ne2000", "ethernet"},
    };
    for (const auto& c : cases) {
        const Result r = readText(std::string("hardware=") + c.value);
        EXPECT_EQ(r.config.hardware, c.hardware) << c.value;
        EXPECT_EQ(r.config.driver, c.driver) << c.value;
    }
    // The default driver is announced through the kit's debugging print.
    netDebug = 1;
    ::testing::internal::CaptureStderr();
    // Only the printed line matters, so the result is dropped. netDebug is a global and has to go
    // back to 0, or later tests would run with debugging output on.
    readText("hardware=ne2000");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "using default ethernet driver\n");
    netDebug = 0;
}

// An entry's unset values come from "default" read before it, from the
// entry named by "copyfrom", or from the built-in values.
TEST(ConfigFile, DefaultAndCopyfromFillEntries) {
    // alpha precedes "default" and so keeps the built-in values. In beta, contime=2, retrans=4 and
    // mtu=1025 are out of range and count as unset, which lets 50, 9 and 800 from "default"
    // through. delta keeps its own contime of 30, but its rwin of 4097 is refused and beta's 2000
    // takes its place. epsilon copies from a name that does not exist and falls back to "default".
    const Result r = readText(
        "name=alpha hostip=10.0.0.1 host=a color=green\n"
        "name=default contime=50 retrans=9 mtu=800 gateway=2\n"
        "name=beta hostip=10.0.0.2 rwin=2000 contime=2 retrans=4 mtu=1025 maxseg=536\n"
        "name=gamma copyfrom=alpha\n"
        "name=delta copyfrom=beta contime=30 rwin=4097\n"
        "name=epsilon copyfrom=nobody\n");
    ASSERT_TRUE(r.ok);
    // The loop below indexes six entries, so a wrong count must end the test here.
    ASSERT_EQ(r.config.machines.size(), 6u);
    const struct {
        const char* name;
        const char* ip;  // "" none
        int32_t contime, retrans, rwin, maxseg, mtu, gateway;
    } expected[] = {
        {"alpha", "10.0.0.1", 20, 5, 1024, 1024, 512, 0},
        {"default", "", 50, 9, 1024, 1024, 800, 2},
        {"beta", "10.0.0.2", 50, 9, 2000, 536, 800, 2},
        {"gamma", "10.0.0.1", 20, 5, 1024, 1024, 512, 0},
        {"delta", "10.0.0.2", 30, 9, 2000, 536, 800, 2},
        {"epsilon", "", 50, 9, 1024, 1024, 800, 2},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const machineentry& m = r.config.machines[i];
        const auto& e = expected[i];
        EXPECT_EQ(m.name, e.name);
        // An entry without an address is compared as an empty text, so the bytes of an unset ip
        // are never looked at. gamma and delta show that copyfrom brings the address along.
        EXPECT_EQ(m.hasIp ? ipText(m.ip) : "", e.ip) << e.name;
        EXPECT_EQ(m.contime.value, e.contime) << e.name;
        EXPECT_EQ(m.retrans.value, e.retrans) << e.name;
        EXPECT_EQ(m.rwin.value, e.rwin) << e.name;
        EXPECT_EQ(m.maxseg.value, e.maxseg) << e.name;
        EXPECT_EQ(m.mtu.value, e.mtu) << e.name;
        EXPECT_EQ(m.gateway.value, e.gateway) << e.name;
    }
    EXPECT_EQ(r.config.machines[3].other.at("color"), "green");  // gamma from alpha
    EXPECT_EQ(r.config.machines[3].host, "");                    // names are not copied
}

TEST(ConfigFile, FindingMachines) {
    const Result r = readText("name=Vega host=v hostip=10.0.0.1\nname=rigel\nname=default");
    const networkconfig& c = r.config;
    EXPECT_EQ(findMachine(c, "vega"), &c.machines[0]);
    EXPECT_EQ(findMachine(c, "VEGA"), &c.machines[0]);
    // The host value works as a second name for the entry.
    EXPECT_EQ(findMachine(c, "v"), &c.machines[0]);
    EXPECT_EQ(findMachine(c, "rigel"), &c.machines[1]);
    // Entry numbers count from 1, so "#3" is machines[2]. Zero, a number past the end, a missing
    // number and trailing characters all find nothing.
    EXPECT_EQ(findMachine(c, "#1"), &c.machines[0]);
    EXPECT_EQ(findMachine(c, "#3"), &c.machines[2]);
    EXPECT_EQ(findMachine(c, "#4"), nullptr);
    EXPECT_EQ(findMachine(c, "#0"), nullptr);
    EXPECT_EQ(findMachine(c, "#"), nullptr);
    EXPECT_EQ(findMachine(c, "#1x"), nullptr);
    EXPECT_EQ(findMachine(c, "deneb"), nullptr);
    // rigel has an empty host, and an empty search text must not match it.
    EXPECT_EQ(findMachine(c, ""), nullptr);
    EXPECT_EQ(defaultMachine(c), &c.machines[2]);

    // A name that begins with '#' and is no entry number is still a name.
    const Result odd = readText("name=\"#\"\nname=\"#9\"\nname=\"#1\"");
    const networkconfig& o = odd.config;
    EXPECT_EQ(findMachine(o, "#"), &o.machines[0]);
    // There are only three entries, so 9 is no entry number and the search goes on to the names.
    EXPECT_EQ(findMachine(o, "#9"), &o.machines[1]);
    EXPECT_EQ(findMachine(o, "#1"), &o.machines[0]);  // the number comes first
}

TEST(ConfigFile, DottedAddresses) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.000.005", true},
        {"1.2.3", false},
        {"1.2.3.4.", false},
        {"1.2.3.256", false},
        {"1..3.4", false},
        {"a.b.c.d", false},
        {"1.2.3.4x", false},
        {" 1.2.3.4", false},
        {"", false},
        {"0001.2.3.4", false},
        {"-1.2.3.4", false},
    };
    for (const auto& c : cases) {
        uint8_t ip[4] = {9, 9, 9, 9};
        EXPECT_EQ(parseDottedAddress(c.text, ip), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(ip[0], 9) << c.text;
        }
    }
}

TEST(ConfigFile, VornTexts) {
    EXPECT_EQ(vornText("\"myip~192.168.0.5\""), "myip=192.168.0.5;");
    EXPECT_EQ(vornText("domain lan"), "domain=lan;");
    EXPECT_EQ(vornText("name~a hostip~1.2.3.4"), "name=a=hostip=1.2.3.4;");
    EXPECT_EQ(vornText("\""), ";");
    EXPECT_EQ(vornText(""), ";");
    EXPECT_EQ(vornText("\"a\"b\""), "a\"b;");
}

// Finding the file, and the variables after it.
class ConfigSearch : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "a");
        std::filesystem::create_directories(dir / "b");
        std::filesystem::create_directories(dir / "c");
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        oldCwd = std::filesystem::current_path();
        // The old directory has to be saved before this change. From here on a bare file name
        // refers to c, the "here" of the search.
        std::filesystem::current_path(dir / "c");
        // Clears VORN00 to VORN99, so that settings from the environment the tests run in cannot
        // add to a result. Each name is six characters and a terminator, which fits the buffer of
        // eight.
        for (int i = 0; i <= 99; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "VORN%2.2d", i);
            ::unsetenv(name);
        }
    }
    // PATH, the working directory and the variables belong to the whole process and would carry
    // over into later tests. This runs before the members are destroyed, so the process has left
    // the scratch folder by the time scratch goes away.
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::current_path(oldCwd);
        ::unsetenv("VORN00");
        ::unsetenv("VORN07");
        ::unsetenv("VORN99");
    }
    void put(const std::filesystem::path& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a following load. An existing file is replaced.
        std::ofstream(path) << text;
    }
    // Clears the reports and the used path so that each call is judged alone. config is not reset
    // here: after a second load a test sees whatever loadNetworkConfig made of it.
    bool load(const char* name, std::vector<std::string> fallbacks = {}) {
        reports.clear();
        used.clear();
        return loadNetworkConfig(name, fallbacks, &config, &reports, &used);
    }

    // Must stay declared before dir, which is initialised from it; members are initialised in the
    // order of declaration.
    testing::ScratchFolder scratch{"config"};
    const std::filesystem::path dir = scratch.path();
    std::string oldPath;
    std::filesystem::path oldCwd;
    networkconfig config;
    std::vector<configreport> reports;
    std::string used;
};

TEST_F(ConfigSearch, HereThenThePathListThenTheShippedFile) {
    const std::string a = (dir / "a").string();
    const std::string b = (dir / "b").string();
    ::setenv("PATH", (a + "::" + b).c_str(), 1);
    put(dir / "shipped.tel", "domain=shipped");
    // The first fallback does not exist, so the list must be tried in order until a file is found.
    // The empty item between the colons in PATH must not end the search before b either.
    const std::vector<std::string> shipped{(dir / "none.tel").string(),
                                           (dir / "shipped.tel").string()};

    EXPECT_TRUE(load("config.tel", shipped));
    EXPECT_EQ(config.domain, "shipped");
    EXPECT_EQ(used, (dir / "shipped.tel").string());

    // From here each step adds a file in a place searched earlier and leaves the later ones where
    // they are, so the domain tells which place won.
    put(dir / "b" / "config.tel", "domain=b");
    EXPECT_TRUE(load("config.tel", shipped));
    EXPECT_EQ(config.domain, "b");

    put(dir / "a" / "config.tel", "domain=a");
    EXPECT_TRUE(load("config.tel", shipped));
    EXPECT_EQ(config.domain, "a");

    put(dir / "c" / "config.tel", "domain=here");
    EXPECT_TRUE(load("config.tel", shipped));
    EXPECT_EQ(config.domain, "here");
    EXPECT_EQ(used, "config.tel");

    // A name of the player's own, found on the PATH list too.
    put(dir / "b" / "lan.tel", "domain=lan");
    EXPECT_TRUE(load("lan.tel", shipped));
    EXPECT_EQ(config.domain, "lan");
    // A full path is taken as it stands: the config.tel in the current directory would otherwise
    // win.
    const std::string absolute = (dir / "a" / "config.tel").string();
    EXPECT_TRUE(load(absolute.c_str(), shipped));
    EXPECT_EQ(config.domain, "a");
}

TEST_F(ConfigSearch, NoFileAtAll) {
    ::setenv("PATH", (dir / "a").c_str(), 1);
    std::filesystem::create_directories(dir / "c" / "config.tel");  // a directory is no file
    EXPECT_FALSE(load("config.tel", {(dir / "none.tel").string()}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, CONFIG_NO_FILE);
    EXPECT_EQ(reports[0].line, 0);
}

// A device that never ends, a pipe that would block the start and a file far
// larger than any configuration are passed over for the next place.
TEST_F(ConfigSearch, OnlyShortRegularFilesAreRead) {
    ::setenv("PATH", "", 1);
    put(dir / "shipped.tel", "domain=shipped");
    const std::vector<std::string> shipped{(dir / "shipped.tel").string()};

    EXPECT_TRUE(load("/dev/zero", shipped));
    EXPECT_EQ(used, (dir / "shipped.tel").string());

    // Opening a pipe for reading normally waits for a writer, and there is none here. If the
    // search did so, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.tel").c_str(), 0600), 0);
    EXPECT_TRUE(load((dir / "pipe.tel").c_str(), shipped));
    EXPECT_EQ(used, (dir / "shipped.tel").string());

    // Grows the fallback to one byte over 1 MiB. With the device refused as well, nothing is left
    // to read and the load must fail.
    std::filesystem::resize_file((dir / "shipped.tel"), (1u << 20) + 1);
    EXPECT_FALSE(load("/dev/zero", shipped));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, CONFIG_NO_FILE);
}

TEST_F(ConfigSearch, VornVariablesFollowTheFileInOrder) {
    put(dir / "c" / "config.tel", "name=vega\nhostip=10.0.0.1\n");
    ::setenv("VORN07", "\"domain~seven\"", 1);
    ::setenv("VORN00", "domain zero contime 99", 1);
    ::setenv("VORN99", "name~rigel hostip~10.0.0.2", 1);
    EXPECT_TRUE(load("config.tel"));
    EXPECT_TRUE(reports.empty());
    // The variables were set in the order 07, 00, 99 but are read by number, so "seven" from
    // VORN07 replaces "zero" from VORN00.
    EXPECT_EQ(config.domain, "seven");
    ASSERT_EQ(config.machines.size(), 2u);
    EXPECT_EQ(config.machines[0].contime.value, 99);  // VORN00 went on with vega's entry
    EXPECT_EQ(ipText(config.machines[1].ip), "10.0.0.2");

    // An error in a variable counts as one in the file.
    ::setenv("VORN07", "myip~nowhere", 1);
    EXPECT_FALSE(load("config.tel"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, CONFIG_BAD_MYIP);
    // The file's two line ends bring the count to 3. The variables contain no line ends, so an
    // error in one of them is reported with that same line.
    EXPECT_EQ(reports[0].line, 3);
}

TEST_F(ConfigSearch, TheShippedFileReadsCleanly) {
    // Reads the real data file from the source tree, so an edit to it that causes a report or adds
    // a machine entry fails here.
    const std::filesystem::path shipped =
        std::filesystem::path(STARWAKE_SOURCE_DIR) / "data" / "config.tel";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    EXPECT_TRUE(load("config.tel", {shipped.string()}));
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(config.machines.empty());
}

}  // namespace
}  // namespace starwake
