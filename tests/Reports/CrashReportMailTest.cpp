// The crash-report mail: its text, its attachments, and its transfer to a mail
// sink of the test's own, which must speak STARTTLS with a certificate the
// system trusts before anything is sent.
#include "Engine/CrashHandler.h"
#include "Engine/MailMessage.h"
#include "Engine/Registry.h"

#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"
#include "Reports/MailTestUtil.h"
#include "Reports/ReportTestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

using namespace ReportTest;

namespace
{
// Writes in binary mode, so "\r\n" and "\n" reach the disk unchanged and the byte comparisons
// after a transfer hold. The stream is a temporary that closes at the end of its statement, so the
// file is complete before its path is returned. An earlier file of the same name is replaced.
std::string WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = TestEnv::RunPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Bytes that do not repeat within the file, as a dump's do not.
std::string DumpBytes(size_t nSize)
{
    std::string dump = "MDMP";
    unsigned x = 12345;
    while (dump.size() < nSize)
    {
        // The unsigned product wraps modulo 2^32, which the generator relies on. Its low bits
        // repeat after a few steps, so the byte is taken from bits 23 to 30.
        x = x * 1103515245u + 12345u;
        dump += static_cast<char>(x >> 23);
    }
    return dump;
}

// Raised by CountReportSent and set back to 0 in SetUp, so a test reads only the reports of its
// own run.
int g_nReportsSent = 0;
// Stands in for the callback the probe program registers, which is WriteErrorReportTime alone.
// Counting first and then storing the day lets a test check both that the callback ran and that
// the day reached the registry.
void CountReportSent()
{
    ++g_nReportsSent;
    WriteErrorReportTime();
}

// Gives each test a product name with the process id in it, so that its registry key is not shared
// with another run on the same machine. The key lives only as long as the test: TearDown deletes
// it, and the next test starts without a stored day.
class CrashReportMailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Product = "Torvella Mail Test " + std::to_string(GetCurrentProcessId());
        // WriteErrorReportTime and WasReportSentToday take no product argument, so the name has to
        // be set before a test reaches them; StoredDay then reads under the key of the same name.
        SetCrashProductName(m_Product);
        SetReportSentCallback(CountReportSent);
        g_nReportsSent = 0;
    }
    void TearDown() override
    {
        SetReportSentCallback(nullptr);
        // The result is not checked, because a test that stored nothing may have no key to delete.
        // KEY_WOW64_64KEY picks the 64-bit view of the registry whatever the bitness of the test
        // program.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey(m_Product).c_str(), KEY_WOW64_64KEY, 0);
    }
    // Leaves the text empty when there is no value to read, which is how the tests recognise that
    // no day was stored.
    std::string StoredDay() const
    {
        std::string day;
        ReadRegistryString(HKEY_LOCAL_MACHINE, ProductSettingsKey(m_Product).c_str(), "LastErrorReportTime", &day,
                           true);
        return day;
    }
    ReportMailSettings SinkSettings(const CTestServer& sink) const
    {
        ReportMailSettings settings;
        // The certificate names localhost and 127.0.0.1; the transfer checks
        // the name it was given against it.
        settings.host = "localhost";
        settings.port = sink.Port();
        settings.supportAddress = "support@example.test";
        settings.senderAddress = "reports@example.test";
        return settings;
    }

    std::string m_Product;
};
} // namespace

// The lengths cover the three ways a last group can end. For "a", the bits 01100001 split into
// 011000 and 01 filled up with zeros, which are 24 and 16, so "YQ" and two pad signs. The two
// inputs of high bytes reach the last two letters of the alphabet: FB EF BE splits into four
// groups of 62, "++++".
TEST(Base64Test, EncodesGroupsAndPadsTheLastOne)
{
    const struct
    {
        const char* pszInput;
        const char* pszExpected;
    } kCases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\xff\xfe", "//4="}, {"\xfb\xef\xbe", "++++"},
        {"any carnal pleasure.", "YW55IGNhcm5hbCBwbGVhc3VyZS4="},
    };
    for (const auto& c : kCases)
    {
        // Built from a C string, so an input in the table ends at its first zero byte and cannot
        // contain one.
        const std::string input = c.pszInput;
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(input.data()), input.size()), c.pszExpected)
            << input;
    }
}

TEST(MailMessageTest, TwoAttachmentsMakeAMultipartMailWithHeadersEnded)
{
    // The values i * 7 cut to a byte give 200 different bytes, among them 0 (i = 0), a line feed
    // (i = 38: 266 - 256 = 10) and a carriage return (i = 75: 525 - 512 = 13), which would damage
    // the content if it were handled as text.
    std::string big(200, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    CMailMessage message;
    message.SetTo("support@example.test");
    message.SetFrom("A_B", "reports@example.test");
    message.SetSubject("Crash report data");
    message.SetDate("Mon, 1 Jan 2024 10:00:00 +0000");
    ASSERT_TRUE(message.AddAttachment(WriteFile("big.bin", big), "big.bin"));
    ASSERT_TRUE(message.AddAttachment(WriteFile("empty.bin", ""), ""));
    // A file that cannot be read is refused and leaves no trace in the mail: the parts counted
    // below stay at two.
    EXPECT_FALSE(message.AddAttachment(TestEnv::RunPath("missing.bin"), "missing.bin"));

    const ParsedMail mail = ParseMail(ReadAll(message));
    EXPECT_EQ(mail.Header("To"), "<support@example.test>");
    EXPECT_EQ(mail.Header("From"), "A_B <reports@example.test>");
    EXPECT_EQ(mail.Header("Subject"), "Crash report data");
    EXPECT_EQ(mail.Header("Date"), "Mon, 1 Jan 2024 10:00:00 +0000");
    EXPECT_EQ(mail.Header("MIME-Version"), "1.0");
    // The boundary is a fixed text. It cannot be mistaken for content, since a delimiter line
    // starts with "--" and base64 has no hyphen.
    EXPECT_EQ(mail.Header("Content-Type"), "multipart/mixed; boundary=\"==cd42448edf10bca4640bc7d6365e1961==\"");
    ASSERT_EQ(mail.parts.size(), 2u);
    EXPECT_EQ(mail.parts[0].name, "big.bin");
    EXPECT_EQ(mail.parts[0].content, big);
    // No name given: the file's own name; no bytes: no base64 lines.
    EXPECT_EQ(mail.parts[1].name, "empty.bin");
    EXPECT_TRUE(mail.parts[1].base64Lines.empty());
    // The 200 bytes become 67 groups of four, 268 characters, so a limit of 72 forces at least
    // four lines and the wrapping is really exercised.
    for (const std::string& line : mail.parts[0].base64Lines)
        EXPECT_LE(line.size(), 72u);
    EXPECT_TRUE(mail.closed);
}

// With a single attachment there is no multipart wrapper: the type and the encoding of the file
// stand in the headers of the mail, and the body is its base64 text.
TEST(MailMessageTest, OneAttachmentIsTheMailItself)
{
    CMailMessage message;
    message.SetTo("t@example.test");
    message.SetFrom("n", "f@example.test");
    message.SetSubject("s");
    ASSERT_TRUE(message.AddAttachment(WriteFile("one.txt", "hello"), "one.txt"));
    const ParsedMail mail = ParseMail(ReadAll(message));
    EXPECT_EQ(mail.Header("Content-Type"), "application/x-msdownload; name=\"one.txt\"");
    EXPECT_EQ(mail.Header("Content-Transfer-Encoding"), "base64");
    ASSERT_EQ(mail.parts.size(), 1u);
    EXPECT_EQ(mail.parts[0].content, "hello");
}

TEST(MailMessageTest, TheReadCallbackHandsOutEveryByteWhateverTheBufferSize)
{
    // Both messages get the same fields; one is read by the helper as the reference, the other in
    // small pieces.
    CMailMessage whole;
    whole.SetTo("t@example.test");
    whole.SetSubject("a subject longer than the buffer");
    const std::string expected = ReadAll(whole);

    CMailMessage pieces;
    pieces.SetTo("t@example.test");
    pieces.SetSubject("a subject longer than the buffer");
    std::string text;
    // Smaller than the lines of the mail, so a line has to be continued over several calls: the
    // subject alone has 32 characters and needs at least seven.
    char buffer[5];
    // A request for zero bytes returns 0 and must not use up any text, as the loop after it still
    // has to collect the whole mail.
    EXPECT_EQ(MailReadCallback(buffer, 0, 5, &pieces), 0u);
    size_t nRead;
    while ((nRead = MailReadCallback(buffer, 1, sizeof(buffer), &pieces)) > 0)
    {
        ASSERT_LE(nRead, sizeof(buffer));
        text.append(buffer, nRead);
    }
    EXPECT_EQ(text, expected);
}

TEST(MailMessageTest, AReadFillsTheBufferWithWholeLines)
{
    CMailMessage message;
    message.SetTo("t@example.test");
    message.SetSubject("s");
    ASSERT_TRUE(message.AddAttachment(WriteFile("lines.bin", DumpBytes(100000)), "lines.bin"));
    // The lines are built here so that their lengths can be measured before the reads begin.
    message.Build();
    size_t nLongest = 0, nTotal = 0;
    for (const std::string& line : message.GetLines())
    {
        nLongest = std::max(nLongest, line.size());
        nTotal += line.size();
    }
    // The 100000 bytes become 133336 base64 characters, more than eight of these buffers, so there
    // are several full reads to judge.
    char buffer[16384];
    std::vector<size_t> reads;
    size_t nRead;
    size_t nCutLines = 0;
    while ((nRead = MailReadCallback(buffer, 1, sizeof(buffer), &message)) > 0)
    {
        reads.push_back(nRead);
        // Keeps the look at the last two bytes below inside the buffer.
        ASSERT_GE(nRead, 2u);
        nCutLines += std::string(buffer + nRead - 2, 2) == "\r\n" ? 0 : 1;
    }
    ASSERT_FALSE(reads.empty());
    // Each read ends at the end of a line, and every one but the last is
    // full up to less than a line.
    EXPECT_EQ(nCutLines, 0u);
    size_t nShortReads = 0;
    // A read counts as short when even the longest line would still have fitted. With a longest
    // line of 74 bytes, a read of 16300 is short (16374 fits in 16384) and one of 16320 is not
    // (16394 does not). Writing i + 1 on the left leaves out the last read without subtracting
    // from an unsigned size.
    for (size_t i = 0; i + 1 < reads.size(); ++i)
        nShortReads += reads[i] + nLongest > sizeof(buffer) ? 0 : 1;
    EXPECT_EQ(nShortReads, 0u) << "of " << reads.size() << " reads";
    // Every read but the last carries more than the buffer less one longest line, so dividing the
    // total by that amount bounds their number, and the 1 is for the last read.
    EXPECT_LE(reads.size(), nTotal / (sizeof(buffer) - nLongest) + 1);
}

// The hundred ids are made in quick succession, so a clock of seconds alone could not keep them
// apart; the set would come out smaller than 100 on any repeat. An id that is set by hand goes
// into the header unchanged, angle brackets included.
TEST(MailMessageTest, EveryMailHasAMessageIdOfItsOwnAtTheSendersDomain)
{
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i)
    {
        const std::string id = MakeMessageId("reports@example.test");
        EXPECT_TRUE(std::regex_match(id, std::regex("<[A-Za-z0-9.]+@example\\.test>"))) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);

    CMailMessage message;
    message.SetTo("t@example.test");
    message.SetMessageId("<1.2@example.test>");
    EXPECT_EQ(ParseMail(ReadAll(message)).Header("Message-ID"), "<1.2@example.test>");
}

// Runs without the fixture, so it makes a product name and key of its own and deletes the key
// itself.
TEST(ReportMailSettingsTest, RegistryValuesReplaceTheDefaultsWhenUsable)
{
    const std::string product = "Torvella Mail Settings " + std::to_string(GetCurrentProcessId());
    const std::string key = ProductSettingsKey(product);
    const ReportMailSettings defaults;
    ReportMailSettings settings = LoadReportMailSettings(product);
    EXPECT_EQ(settings.host, defaults.host);
    EXPECT_EQ(settings.port, 25u);

    WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "ReportMailHost", "mail.example.test", true);
    WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "ReportMailPort", "587", true);
    WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "ReportMailTo", "to@example.test", true);
    // The line break in this value would end the address and start a further SMTP command. It is
    // dropped for the default sender, while the usable values beside it are still taken.
    WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "ReportMailFrom", "bad>\r\nRCPT TO:<x@y>", true);
    settings = LoadReportMailSettings(product);
    EXPECT_EQ(settings.host, "mail.example.test");
    EXPECT_EQ(settings.port, 587u);
    EXPECT_EQ(settings.supportAddress, "to@example.test");
    EXPECT_EQ(settings.senderAddress, defaults.senderAddress);

    // A usable port lies between 1 and 65535. The fallback is the default 25, not the 587 that was
    // stored just before.
    for (const char* pszPort : {"0", "65536", "25x", "-1"})
    {
        WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "ReportMailPort", pszPort, true);
        EXPECT_EQ(LoadReportMailSettings(product).port, 25u) << pszPort;
    }
    // Only EXPECT checks come before this, so a failed one does not skip the clean-up.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
}

TEST_F(CrashReportMailTest, AReportOfSeveralMegabytesReachesATrustedSinkWholeAndTheSessionEndsWithQuit)
{
    CTestServer sink("smtp", "trusted-sink", "--cert \"" + CTrustedCertificate::Get() + "\"");
    ASSERT_NE(sink.Port(), 0u);
    // 6291456 bytes become 8388608 base64 characters, at 72 to a line at least 116509 lines. That
    // is what the line count further down rests on.
    const std::string dump = DumpBytes(6 * 1024 * 1024);
    // The third path is never written: a missing file is left out of the mail and does not stop
    // the other two from going.
    const std::vector<std::string> files = {WriteFile("Torvella.log", "line one\r\nline two\r\n"),
                                            WriteFile("minidump.dmp", dump), TestEnv::RunPath("absent.dmp")};
    std::string error;
    // Measured for the printed figures only; no check depends on the time.
    const DWORD dwStart = GetTickCount();
    EXPECT_TRUE(SendCrashReport(files, "Torvella 3D Screensaver", SinkSettings(sink), &error)) << error;
    const DWORD dwSendMs = GetTickCount() - dwStart;

    const nlohmann::json session = sink.WaitForSession(1);
    ASSERT_TRUE(session.is_object());
    EXPECT_TRUE(session["tls"].get<bool>());
    // The envelope, given in SMTP commands, is separate from the To and From headers of the mail,
    // so both are checked.
    EXPECT_EQ(session["mail_from"], "FROM:<reports@example.test>");
    ASSERT_EQ(session["rcpt"].size(), 1u);
    EXPECT_EQ(session["rcpt"][0], "TO:<support@example.test>");
    ASSERT_TRUE(session["data"].is_string());
    const ParsedMail mail = ParseMail(session["data"].get<std::string>());
    EXPECT_EQ(mail.Header("To"), "<support@example.test>");
    // Spaces in the product name arrive as underscores in the sender's display name.
    EXPECT_EQ(mail.Header("From"), "Torvella_3D_Screensaver <reports@example.test>");
    EXPECT_EQ(mail.Header("Subject"), "Crash report data");
    EXPECT_FALSE(mail.Header("Date").empty());
    EXPECT_EQ(mail.Header("MIME-Version"), "1.0");
    EXPECT_TRUE(std::regex_match(mail.Header("Message-ID"), std::regex("<[^<>@ ]+@example\\.test>")))
        << mail.Header("Message-ID");
    EXPECT_EQ(session["message_id"], mail.Header("Message-ID"));
    ASSERT_EQ(mail.parts.size(), 2u);
    // The log was handed over as Torvella.log; its attachment carries the extension .txt, while
    // the dump keeps its name.
    EXPECT_EQ(mail.parts[0].name, "Torvella.txt");
    EXPECT_EQ(mail.parts[0].content, "line one\r\nline two\r\n");
    EXPECT_EQ(mail.parts[1].name, "minidump.dmp");
    EXPECT_TRUE(mail.parts[1].content == dump) << "the dump arrived with " << mail.parts[1].content.size()
                                               << " of its " << dump.size() << " bytes";
    EXPECT_TRUE(mail.closed);

    // The message went in full buffers, not a TLS record per line.
    const unsigned nLines = session["data_lines"], nReads = session["data_reads"];
    EXPECT_GT(nLines, 100000u);
    // Asks for more than 20 lines per read on average: at 116509 lines, at most 5825 reads.
    EXPECT_LT(nReads * 20, nLines) << nReads << " reads for " << nLines << " lines";
    // The client ended the session itself, with QUIT and a clean TLS close.
    EXPECT_TRUE(session["quit"].get<bool>());
    EXPECT_EQ(session["close"], "close_notify");
    // Looking up a key in a constant json object requires the key to be there. The message is
    // built only when the check fails, which is when "error" exists.
    EXPECT_FALSE(session.contains("error")) << session["error"].dump();
    std::printf("[ figures  ] %u lines in %u reads, %s %s, sent in %lu ms\n", nLines, nReads,
                session["tls_version"].get<std::string>().c_str(), session["cipher"].get<std::string>().c_str(),
                static_cast<unsigned long>(dwSendMs));

    // The callback runs once for the whole report, not once per file.
    EXPECT_EQ(g_nReportsSent, 1);
    EXPECT_EQ(StoredDay(), FormatReportDay());
}

TEST_F(CrashReportMailTest, AReportWithoutAnyReadableFileIsNotSent)
{
    // The sink is one that would accept a report, so the refusal comes from the files and not from
    // the connection.
    CTestServer sink("smtp", "unread-sink", "--cert \"" + CTrustedCertificate::Get() + "\"");
    ASSERT_NE(sink.Port(), 0u);
    const LogCapture log;
    std::string error;
    EXPECT_FALSE(SendCrashReport({TestEnv::RunPath("absent.log"), TestEnv::RunPath("absent.dmp")}, "Torvella",
                                 SinkSettings(sink), &error));
    EXPECT_EQ(error, "none of its files could be read");
    EXPECT_TRUE(log.HasLine("Crash report was not sent: none of its files could be read")) << log.Text();
    // The callback belongs to a successful send. Without it no day is stored, and the next crash
    // can offer a report.
    EXPECT_EQ(g_nReportsSent, 0);
    EXPECT_EQ(StoredDay(), "");
}

// The day is stored as six digits, day, month and two-digit year, each filled up with a zero: 3
// December 2024 gives "031224".
TEST_F(CrashReportMailTest, TheReportDayIsTheLocalDateAndOnlyTodayCounts)
{
    const struct
    {
        WORD wYear, wMonth, wDay;
        const char* pszText;
    } kDays[] = {{2024, 12, 3, "031224"}, {2009, 1, 30, "300109"}, {2000, 10, 11, "111000"}};
    for (const auto& d : kDays)
    {
        SYSTEMTIME day = {};
        day.wYear = d.wYear;
        day.wMonth = d.wMonth;
        day.wDay = d.wDay;
        EXPECT_EQ(FormatReportDay(&day), d.pszText);
    }

    // Near misses of today, each in one field only, offer the report again.
    for (int nTry = 0; nTry < 2; ++nTry)
    {
        SYSTEMTIME today = {};
        GetLocalTime(&today);
        SYSTEMTIME lastYear = today, otherMonth = today, otherDay = today;
        lastYear.wYear = static_cast<WORD>(today.wYear - 1);
        // Always another month: 5 becomes 6 and 12 becomes 1. The day below works the same way and
        // stays within 1 to 28: 28 becomes 1 and 31 becomes 4.
        otherMonth.wMonth = static_cast<WORD>(today.wMonth % 12 + 1);
        otherDay.wDay = static_cast<WORD>(today.wDay % 28 + 1);
        const struct
        {
            const char* pszName;
            std::string stored;
            bool bSentToday;
        } kCases[] = {
            {"nothing", "", false},
            {"today", ReportDayText(today), true},
            {"last year", ReportDayText(lastYear), false},
            {"another month", ReportDayText(otherMonth), false},
            {"another day", ReportDayText(otherDay), false},
            {"today and more", ReportDayText(today) + "0", false},
        };
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        // A wrong answer is kept in the result and not reported at once, because a first round
        // that ran over midnight has to be thrown away without failing the test.
        for (const auto& c : kCases)
        {
            WriteRegistryString(HKEY_LOCAL_MACHINE, ProductSettingsKey(m_Product).c_str(), "LastErrorReportTime",
                                c.stored, true);
            if (WasReportSentToday() != c.bSentToday)
                result = ::testing::AssertionFailure() << c.pszName << " (" << c.stored << ") counted wrongly";
        }
        // Replaces the text the last case left behind. The stored day is read back before the
        // clock is looked at again, so that an unchanged date covers both steps.
        WriteErrorReportTime();
        const std::string stored = StoredDay();
        SYSTEMTIME after = {};
        GetLocalTime(&after);
        // Midnight between the first look and the last: once more.
        if (after.wDay != today.wDay && nTry == 0)
            continue;
        EXPECT_TRUE(result);
        EXPECT_EQ(stored, ReportDayText(today));
        EXPECT_EQ(FormatReportDay(), ReportDayText(today));
        // One round within a single day is enough; the second is there only for midnight.
        break;
    }
}

// Each sink lacks one condition: the first has the trusted certificate but offers no STARTTLS, the
// second offers it with a certificate the system does not trust.
TEST_F(CrashReportMailTest, NothingIsSentWithoutTlsOrWithAnUntrustedCertificate)
{
    const struct
    {
        const char* pszName;
        std::string options;
    } kSinks[] = {
        {"plain-sink", "--no-starttls --cert \"" + CTrustedCertificate::Get() + "\""},
        {"untrusted-sink", ""},
    };
    for (const auto& s : kSinks)
    {
        CTestServer sink("smtp", s.pszName, s.options);
        ASSERT_NE(sink.Port(), 0u);
        // A readable file, so that the sending cannot fail for want of an attachment.
        const std::vector<std::string> files = {WriteFile("secret.log", "secret\r\n")};
        std::string error;
        EXPECT_FALSE(SendCrashReport(files, "Torvella", SinkSettings(sink), &error)) << s.pszName;
        // A recorded session shows that the client did connect. The null sender and data then show
        // that it stopped before naming a sender, so neither addresses nor content went out.
        const nlohmann::json session = sink.WaitForSession(1);
        ASSERT_TRUE(session.is_object()) << s.pszName;
        EXPECT_TRUE(session["mail_from"].is_null()) << s.pszName;
        EXPECT_TRUE(session["data"].is_null()) << s.pszName;
    }
    // A report that did not go out is offered again after the next crash.
    EXPECT_EQ(g_nReportsSent, 0);
    EXPECT_EQ(StoredDay(), "");
}
