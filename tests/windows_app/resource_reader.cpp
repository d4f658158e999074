// Prints what a program file carries as resources, for the tests of the programs' resources:
//
//   zelk_resource_reader.exe PROGRAM
//
// One JSON line (UTF-8): {"file_version":"1.0.9.0","product_version":"1.0.9.0",
// "strings":{"FileDescription":...},"icons":[{"width":16,"height":16,"bits":32,"data":"89504e..."}],
// "manifest":"<?xml ..."}. "icons" are the images of the first icon group, in its order, each with
// its bytes in hexadecimal; "manifest" the text of manifest resource 1. Exit code 1 when the file
// cannot be read as a program.
#include <windows.h>

#include <string>

#include "tests/fake-webview2/json.h"

namespace {

using fake_webview2::json_string;
using fake_webview2::utf8;

#pragma pack(push, 2)
// Prints a program file's resources without running it. wmain maps the file as data and takes
// icons and manifest from the mapping through resource, while versions works from the path with
// the version API. Icons need two steps: the group lists image ids, and each image is then fetched
// by its id. The packing matches the stored layout: an entry takes 14 bytes, where default
// alignment would make it 16 and misplace every entry after the first.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bits;
  DWORD size;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

// The view points into the mapped module without copying, so it holds only while the module stays
// loaded. A resource that is not found gives an empty view.
std::string_view resource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

// Returning FALSE stops the enumeration after the first name, which is handed back through
// context.
BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
  *reinterpret_cast<LPCWSTR*>(context) = name;  // integer ids only in our programs
  return FALSE;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that a byte such as 0x89 gives the digits 8 and 9; as a negative char it would
  // index outside the table.
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string icons(HMODULE module) {
  LPCWSTR group_name = nullptr;
  EnumResourceNamesW(module, RT_GROUP_ICON, first_name, reinterpret_cast<LONG_PTR>(&group_name));
  // Without an icon group the name stays null, the view is empty and the result is "[]".
  const std::string_view group = group_name ? resource(module, group_name, RT_GROUP_ICON) : std::string_view();
  std::string out = "[";
  if (group.size() >= sizeof(GroupIconHeader)) {
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
    // Stops at the stored count or at the last entry that fits, whichever comes first. A group of
    // 34 bytes holds two entries (6 + 2 * 14), even if its count says three.
    for (WORD i = 0; i < header->count && sizeof(GroupIconHeader) + (i + 1) * sizeof(GroupIconEntry) <= group.size();
         ++i) {
      const GroupIconEntry& entry = entries[i];
      if (i > 0) out += ",";
      // The size is stored in one byte, where 0 stands for 256.
      out += "{\"width\":" + std::to_string(entry.width ? entry.width : 256) +
             ",\"height\":" + std::to_string(entry.height ? entry.height : 256) +
             ",\"bits\":" + std::to_string(entry.bits) + ",\"data\":\"" +
             hex(resource(module, MAKEINTRESOURCEW(entry.id), RT_ICON)) + "\"}";
    }
  }
  return out + "]";
}

// Returns members without the enclosing braces, which wmain adds. A file with no version block
// yields only a null file_version, without product_version or strings.
std::string versions(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  // The pointers that VerQueryValueW hands out below lead into this block, so it must outlive
  // their use.
  std::string block(size, '\0');
  if (size == 0 || !GetFileVersionInfoW(file, 0, size, block.data())) return "\"file_version\":null";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
  const auto dotted = [](DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) + "." +
           std::to_string(LOWORD(low));
  };
  std::string out = "\"file_version\":\"" + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
                    "\",\"product_version\":\"" + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS) +
                    "\",\"strings\":{";
  // The first translation's strings.
  struct Translation {
    WORD language, code_page;
  }* translation = nullptr;
  // Stays null when the file names no translation; the loop then ends at once and "strings" is an
  // empty object.
  VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length);
  bool first = true;
  for (const wchar_t* name :
       {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion", L"OriginalFilename"}) {
    if (translation == nullptr) break;
    wchar_t path[128];
    // Language 0x0407 with code page 0x04b0 gives the key "040704b0".
    wsprintfW(path, L"\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->code_page, name);
    wchar_t* value = nullptr;
    // A missing string is left out, and first changes only after one is written, so the commas
    // stay right.
    if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &length) || value == nullptr) continue;
    out += std::string(first ? "" : ",") + json_string(utf8(name)) + ":" + json_string(utf8(value));
    first = false;
  }
  return out + "}";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  // Mapped as data, so none of the file's code runs and it may be built for another processor.
  HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return 1;
  std::string line = "{";
  line += versions(argv[1]);
  line += ",\"icons\":";
  line += icons(module);
  line += ",\"manifest\":";
  // A file without this manifest prints an empty string here.
  line += json_string(std::string(resource(module, MAKEINTRESOURCEW(1), RT_MANIFEST)));
  line += "}\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return 0;
}
