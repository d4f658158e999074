#include "platform/program_removal.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/windows/main_window.h"
#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

constexpr wchar_t remover_folder_prefix[] = L"ZelkVoice-uninstall-";

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

struct InstanceSearch {
  std::vector<DWORD> ids;
  std::vector<Handle> processes;
};

BOOL CALLBACK ask_to_close(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<InstanceSearch*>(context);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring_view(name) != main_window_class) return TRUE;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  if (id == 0 || id == GetCurrentProcessId()) return TRUE;
  // Opened before the message goes, so the process cannot end unseen in between.
  Handle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  PostMessageW(window, WM_CLOSE, 0, 0);
  bool known = false;
  for (const DWORD seen : search->ids) known = known || seen == id;
  if (!known && process) {
    search->ids.push_back(id);
    search->processes.push_back(std::move(process));
  }
  return TRUE;
}

DWORD remaining(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// The Chromium engine keeps "lockfile" open, without sharing it for writing, in its user-data
// folder for as long as one of its processes uses the folder; it goes when they let go.
bool engine_holds(const Path& web_view_folder) {
  const Path lock = web_view_folder / "EBWebView" / "lockfile";
  const HANDLE handle = CreateFileW(lock.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Opened to be deleted once the last handle to it closes, and inheritable: the remover holds it.
Handle delete_on_close(const Path& path, bool folder) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  return Handle(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                            OPEN_EXISTING,
                            FILE_FLAG_DELETE_ON_CLOSE | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr));
}

// A folder of our own under the temporary folder that did not exist before.
std::optional<Path> fresh_temporary_folder() {
  wchar_t temp[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, temp);
  if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
  const Path root{std::wstring(temp, length)};
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long tag = (GetTickCount64() << 8) ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ attempt;
    wchar_t name[64];
    swprintf(name, 64, L"%ls%llx", remover_folder_prefix, tag);
    const Path folder = root / Path(std::wstring(name));
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

bool start_with_handles(const std::wstring& program, std::wstring command_line, const std::wstring& folder,
                        std::vector<HANDLE> handles) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> buffer(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  bool started = false;
  // Only these handles are handed down, no other inheritable one of ours.
  if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(), &startup.StartupInfo, &process);
    if (started) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  DeleteProcThreadAttributeList(list);
  return started;
}

Path beside(const Path& file, const std::string& name) { return file.parent_path() / Path(name); }

}  // namespace

bool close_running_instance(const Path& web_view_folder, std::chrono::milliseconds limit) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  InstanceSearch search;
  EnumWindows(ask_to_close, reinterpret_cast<LPARAM>(&search));
  for (const Handle& process : search.processes) {
    if (WaitForSingleObject(process.get(), remaining(deadline)) != WAIT_OBJECT_0) return false;
  }
  while (engine_holds(web_view_folder)) {
    if (remaining(deadline) == 0) return false;
    Sleep(100);
  }
  return true;
}

bool start_program_remover(const std::string& program_path, const std::string& finish_option) {
  const Path program = path_from_utf8(program_path);
  const std::optional<Path> folder = fresh_temporary_folder();
  if (!folder) return false;
  const Path copy = *folder / program.filename();
  const bool copied = CopyFileW(program.c_str(), copy.c_str(), TRUE);
  bool started = false;
  {
    // From here on the copy goes when its handles close: ours on a failure, the remover's after it.
    const Handle copy_handle = delete_on_close(copy, false);
    // Last, so that it is closed after the file when the remover ends: only an empty folder goes.
    const Handle folder_handle = delete_on_close(*folder, true);
    HANDLE self = nullptr;
    const bool ready = copied && copy_handle && folder_handle &&
                       DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                                       SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0);
    const Handle self_handle(self);
    if (ready) {
      const std::string command_line = join_command_line(
          {path_to_utf8(copy), finish_option, std::to_string(reinterpret_cast<std::uintptr_t>(self)), program_path});
      // Its working folder is the temporary folder's parent: it must hold neither folder open.
      started = start_with_handles(copy.native(), to_wide(command_line), folder->parent_path().native(),
                                   {self, copy_handle.get(), folder_handle.get()});
    }
  }
  if (!started) {
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder->c_str());
  }
  return started;
}

void finish_program_removal(const std::string& waited_handle, const std::string& program_path,
                            const std::string& loader_name) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(waited_handle.c_str(), &end, 10);
  if (waited_handle.empty() || *end != '\0') return;
  const auto process = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
  // Only a process handle handed down to us counts; anything else ends here.
  if (GetProcessId(process) == 0) return;
  // However long the user leaves the last box open: the entry is gone by then, so this is the
  // only remover there will be.
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return;
  CloseHandle(process);
  const Path program = path_from_utf8(program_path);
  const Path loader = beside(program, loader_name);
  // The system may take a moment to let go of the ended program's image.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const bool gone = remove_file(program) && remove_file(loader);
    if (gone) break;
    Sleep(100);
  }
  (void)remove_empty_folder(program.parent_path());
}

}  // namespace zelk::platform
