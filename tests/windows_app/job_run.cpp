// Runs one command line in a job object of its own and reports what became of it and of every
// process it started, for the installer's tests (which cannot see the app it starts otherwise):
//
//   ZELK_JOB_COMMAND_LINE='"C:\x\ZelkVoiceSetup.exe" a "b c"' zelk_job_run.exe [TIMEOUT_MS]
//
// The command line is taken from the environment exactly as written, so a test controls every
// quote and backslash. Waits for the started program, then (at most TIMEOUT_MS, 60000 by default,
// in all) for every process in the job, and prints one JSON line:
//
//   {"exit_code":0,"processes":2,"all_ended":true}
//
// "processes" counts every process the job ever held: the program and those it started.
// Exit code 0 when the program could be started; 1 otherwise, with {"error":"..."}.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

void print_line(const std::string& line) {
  const std::string whole = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
}

JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
  return info;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const DWORD timeout_ms = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 60000;
  static wchar_t command_line[32768];
  const DWORD length = GetEnvironmentVariableW(L"ZELK_JOB_COMMAND_LINE", command_line, 32768);
  if (length == 0 || length >= 32768) {
    print_line(R"({"error":"no ZELK_JOB_COMMAND_LINE"})");
    return 1;
  }
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so nothing it starts can escape.
  if (job == nullptr || !CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process)) {
    print_line(R"({"error":"cannot start the command line"})");
    return 1;
  }
  AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);

  const ULONGLONG end = GetTickCount64() + timeout_ms;
  DWORD exit_code = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &exit_code);
  while (accounting(job).ActiveProcesses > 0 && GetTickCount64() < end) Sleep(50);
  const JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = accounting(job);
  print_line("{\"exit_code\":" + (exit_code == STILL_ACTIVE ? std::string("null") : std::to_string(exit_code)) +
             ",\"processes\":" + std::to_string(info.TotalProcesses) +
             ",\"all_ended\":" + (info.ActiveProcesses == 0 ? "true" : "false") + "}");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
