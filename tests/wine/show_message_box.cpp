// Shows one message box for the dialog reader's test and exits with its result:
//   zelk_show_message_box.exe warning|error|information|none|question CAPTION TEXT
// "question" is a Yes/No box with the question icon; the others have an OK button.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 100;
  const std::wstring kind = argv[1];
  const UINT style = kind == L"warning"       ? MB_OK | MB_ICONWARNING
                     : kind == L"error"       ? MB_OK | MB_ICONERROR
                     : kind == L"information" ? MB_OK | MB_ICONINFORMATION
                     : kind == L"question"    ? MB_YESNO | MB_ICONQUESTION
                                              : MB_OK;
  return MessageBoxW(nullptr, argv[3], argv[2], style);
}
