// The web view's settings: every setting of ICoreWebView2Settings to Settings9 is kept and read
// back, each put logged with its value.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "com_object.h"
#include "names.h"

namespace fake_webview2 {

class Settings : public ComObject<Settings, ICoreWebView2Settings9, ICoreWebView2Settings9Vtbl, SettingsNames> {
 public:
  static constexpr const IID* interface_ids[] = {
      &IID_IUnknown,           &IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
      &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6, &IID_ICoreWebView2Settings7,
      &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9};
  static void implement(ICoreWebView2Settings9Vtbl& table);

  // The engine's defaults: every switch on but password autosave and the non-client region.
  BOOL flag(const std::string& name);
  void set_flag(const std::string& name, BOOL value);

  std::mutex lock;
  std::map<std::string, BOOL> flags;
  std::wstring user_agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) ZelkFakeWebView2";
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS hidden_pdf_toolbar_items = COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE;
};

}  // namespace fake_webview2
