// A crash end to end: the probe program crashes with the handler installed,
// leaves a minidump, starts itself again in report mode with the dialog, and
// mails the log and the dump to the test's sink when the user agrees; at
// most one report a day.
#include "Engine/CrashHandler.h"
#include "Engine/Registry.h"

#include "Harness/ChildProcess.h"
#include "Harness/WineTestEnv.h"
#include "Reports/MailTestUtil.h"
#include "Reports/ReportTestServers.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

using namespace ReportTest;

namespace
{
// Long: a crash dump under Wine on a busy machine takes its time; only a
// failing run waits it out.
const DWORD kDeadlineMs = 120000;
const char* const kProbeName = "CrashReportProbe.exe";

std::string ProbePath()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path = szPath;
    return path.substr(0, path.find_last_of('\\') + 1) + kProbeName;
}

std::vector<DWORD> RunningProbes()
{
    std::vector<DWORD> ids;
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, kProbeName) == 0)
            ids.push_back(entry.th32ProcessID);
    CloseHandle(hSnapshot);
    return ids;
}

// The report dialog of a probe, once it shows.
HWND WaitForReportDialog()
{
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < kDeadlineMs)
    {
        for (DWORD dwProbe : RunningProbes())
        {
            HWND hWnd = nullptr;
            while ((hWnd = FindWindowExA(nullptr, hWnd, "#32770", "Error")) != nullptr)
            {
                DWORD dwOwner = 0;
                GetWindowThreadProcessId(hWnd, &dwOwner);
                if (dwOwner == dwProbe && IsWindowVisible(hWnd))
                    return hWnd;
            }
        }
        Sleep(50);
    }
    return nullptr;
}

std::string Today()
{
    SYSTEMTIME today = {};
    GetLocalTime(&today);
    return ReportDayText(today);
}

std::string ControlText(HWND hDlg, int nId)
{
    char szText[512] = {};
    GetDlgItemTextA(hDlg, nId, szText, sizeof(szText));
    return szText;
}

class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Product = "Torvella Crash Test " + std::to_string(GetCurrentProcessId());
        m_Key = ProductSettingsKey(m_Product);
        m_LogPath = TestEnv::RunPath("Probe.log");
        SetEnvironmentVariableA("TORVELLA_PROBE_PRODUCT", m_Product.c_str());
        SetEnvironmentVariableA("TORVELLA_PROBE_LOG", m_LogPath.c_str());
        SetEnvironmentVariableA("TORVELLA_PROBE_TEMP", (TestEnv::RunFolder() + "\\").c_str());
        // A report went out on this day a year ago: only the year tells it
        // from today.
        SYSTEMTIME lastYear = {};
        GetLocalTime(&lastYear);
        --lastYear.wYear;
        m_EarlierDay = ReportDayText(lastYear);
        WriteRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), "LastErrorReportTime", m_EarlierDay, true);
    }
    void TearDown() override { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, m_Key.c_str(), KEY_WOW64_64KEY, 0); }

    void PointMailAt(const CTestServer& sink)
    {
        WriteRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), "ReportMailHost", "localhost", true);
        WriteRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), "ReportMailPort", std::to_string(sink.Port()), true);
        WriteRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), "ReportMailTo", "support@example.test", true);
        WriteRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), "ReportMailFrom", "reports@example.test", true);
    }

    // Starts the probe and waits for the crashed process to end.
    void Crash()
    {
        TestEnv::CChildProcess probe(ProbePath(), "", TestEnv::RunFolder());
        ASSERT_TRUE(probe.IsStarted());
        DWORD dwExitCode = 0;
        ASSERT_TRUE(probe.WaitForExit(kDeadlineMs, &dwExitCode));
        EXPECT_EQ(dwExitCode, 1u);
    }

    // Presses a button of the dialog and waits for its program to end.
    static void Answer(HWND hDlg, int nButton)
    {
        DWORD dwProcess = 0;
        GetWindowThreadProcessId(hDlg, &dwProcess);
        HANDLE hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcess);
        ASSERT_NE(hProcess, nullptr);
        PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(nButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hDlg, nButton)));
        EXPECT_EQ(WaitForSingleObject(hProcess, kDeadlineMs), WAIT_OBJECT_0);
        DWORD dwExitCode = 0;
        GetExitCodeProcess(hProcess, &dwExitCode);
        EXPECT_EQ(dwExitCode, 1u);
        CloseHandle(hProcess);
    }

    std::string StoredDay() const
    {
        std::string day;
        ReadRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), "LastErrorReportTime", &day, true);
        return day;
    }

    std::string m_Product;
    std::string m_Key;
    std::string m_LogPath;
    std::string m_EarlierDay;
};
} // namespace

TEST_F(CrashHandlerTest, ACrashIsReportedByMailOnceADay)
{
    CTestServer sink("smtp", "crash-sink", "--cert \"" + CTrustedCertificate::Get() + "\"");
    ASSERT_NE(sink.Port(), 0u);
    PointMailAt(sink);

    Crash();
    const std::string dump = ReadWholeFile(TestEnv::RunPath("minidump.dmp"));
    ASSERT_GE(dump.size(), 4u);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");

    HWND hDlg = WaitForReportDialog();
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(ControlText(hDlg, 202), "Send Error Report");
    EXPECT_EQ(ControlText(hDlg, 200), "Don't send");
    EXPECT_NE(ControlText(hDlg, 201).find("has encountered a problem"), std::string::npos);
    const std::string dayOfSending = Today();
    Answer(hDlg, IDC_CRASH_SEND);

    const nlohmann::json session = sink.WaitForSession(1);
    ASSERT_TRUE(session.is_object());
    EXPECT_TRUE(session["tls"].get<bool>());
    ASSERT_TRUE(session["data"].is_string());
    const ParsedMail mail = ParseMail(session["data"].get<std::string>());
    EXPECT_EQ(mail.Header("From"), "Torvella_Crash_Test_" + std::to_string(GetCurrentProcessId()) +
                                       " <reports@example.test>");
    EXPECT_EQ(mail.Header("Subject"), "Crash report data");
    ASSERT_EQ(mail.parts.size(), 2u);
    EXPECT_EQ(mail.parts[0].name, "Probe.txt");
    EXPECT_NE(mail.parts[0].content.find("Probe running before its crash"), std::string::npos);
    EXPECT_EQ(mail.parts[1].name, "minidump.dmp");
    EXPECT_TRUE(mail.parts[1].content == dump) << "the dump arrived with " << mail.parts[1].content.size()
                                               << " of its " << dump.size() << " bytes";
    EXPECT_FALSE(mail.Header("Message-ID").empty());
    EXPECT_TRUE(session["quit"].get<bool>());
    EXPECT_EQ(session["close"], "close_notify");
    const std::string stored = StoredDay();
    EXPECT_TRUE(stored == dayOfSending || stored == Today()) << stored;

    // The same day: the crash ends the program and nothing is offered. (A
    // run that went past midnight stands for it with today.)
    if (stored == dayOfSending && stored != Today())
        WriteRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), "LastErrorReportTime", Today(), true);
    Crash();
    EXPECT_TRUE(RunningProbes().empty());
    EXPECT_TRUE(ReadWholeFile(sink.FilePath("session-2.json")).empty());
}

TEST_F(CrashHandlerTest, DecliningSendsNothingAndTheNextCrashAsksAgain)
{
    CTestServer sink("smtp", "declined-sink", "--cert \"" + CTrustedCertificate::Get() + "\"");
    ASSERT_NE(sink.Port(), 0u);
    PointMailAt(sink);

    for (int nRound = 0; nRound < 2; ++nRound)
    {
        Crash();
        HWND hDlg = WaitForReportDialog();
        ASSERT_NE(hDlg, nullptr) << nRound;
        Answer(hDlg, IDC_CRASH_DONT_SEND);
        // The program that would have sent it has ended.
        EXPECT_TRUE(ReadWholeFile(sink.FilePath("session-1.json")).empty());
        EXPECT_EQ(StoredDay(), m_EarlierDay);
    }
}
