#include "platform/process.h"

#include <windows.h>

#include <array>
#include <vector>

#include "platform/command_line.h"
#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// Inheritable copies of this process's standard handles. CREATE_NO_WINDOW would otherwise give a
// console child a console of its own, cutting it off from our output; only these copies are
// handed down (a handle list), so no other inheritable handle of ours (a socket) leaks.
class StandardHandles {
 public:
  StandardHandles() {
    const std::array<DWORD, 3> ids{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const HANDLE own = GetStdHandle(ids[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
      HANDLE copy = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        copies_[i] = copy;
      }
    }
  }
  ~StandardHandles() {
    for (const HANDLE copy : copies_) {
      if (copy) CloseHandle(copy);
    }
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  HANDLE input() const { return copies_[0]; }
  HANDLE output() const { return copies_[1]; }
  HANDLE error() const { return copies_[2]; }
  std::vector<HANDLE> list() const {
    std::vector<HANDLE> handles;
    for (const HANDLE copy : copies_) {
      if (copy) handles.push_back(copy);
    }
    return handles;
  }

 private:
  std::array<HANDLE, 3> copies_{};
};

class AttributeList {
 public:
  explicit AttributeList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    if (handles_.empty()) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialized_ = true;
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                  handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      list_ = list;
    }
  }
  ~AttributeList() {
    if (initialized_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  // Nothing when there is nothing to hand down or the list could not be made.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> buffer_;
  bool initialized_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

bool start_process(const ProcessStart& start) {
  std::vector<std::string> arguments{start.program};
  arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
  std::wstring command_line = to_wide(join_command_line(arguments));
  const StandardHandles standard;
  const AttributeList attributes(standard.list());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup.StartupInfo);
  DWORD flags = start.no_window ? CREATE_NO_WINDOW : 0;
  if (attributes.get()) {
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard.input();
    startup.StartupInfo.hStdOutput = standard.output();
    startup.StartupInfo.hStdError = standard.error();
    startup.lpAttributeList = attributes.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION process{};
  // No application name: the program is found by the usual search, as the shell would.
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, attributes.get() ? TRUE : FALSE,
                                      flags, nullptr, nullptr, &startup.StartupInfo, &process);
  if (!started) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace zelk::platform
