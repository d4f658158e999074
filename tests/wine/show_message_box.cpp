// Shows one message box for the dialog reader's test and exits with its result:
//   zelk_show_message_box.exe warning|error|information CAPTION TEXT
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 100;
  const std::wstring kind = argv[1];
  const UINT icon = kind == L"warning" ? MB_ICONWARNING : kind == L"error" ? MB_ICONERROR
                                                        : kind == L"information" ? MB_ICONINFORMATION : 0;
  return MessageBoxW(nullptr, argv[3], argv[2], MB_OK | icon);
}
