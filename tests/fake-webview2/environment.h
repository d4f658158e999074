// The environment (ICoreWebView2Environment to Environment14): it makes controllers, each
// completed later on the UI thread, or with E_FAIL when ZELK_FAKE_WEBVIEW2_FAIL is "controller".
#pragma once

#include <memory>
#include <string>

#include "browser_process.h"
#include "com_object.h"
#include "handlers.h"
#include "names.h"

namespace fake_webview2 {

class Environment
    : public ComObject<Environment, ICoreWebView2Environment14, ICoreWebView2Environment14Vtbl, EnvironmentNames> {
 public:
  static constexpr const IID* interface_ids[] = {
      &IID_IUnknown,                  &IID_ICoreWebView2Environment,   &IID_ICoreWebView2Environment2,
      &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,  &IID_ICoreWebView2Environment5,
      &IID_ICoreWebView2Environment6, &IID_ICoreWebView2Environment7,  &IID_ICoreWebView2Environment8,
      &IID_ICoreWebView2Environment9, &IID_ICoreWebView2Environment10, &IID_ICoreWebView2Environment11,
      &IID_ICoreWebView2Environment12, &IID_ICoreWebView2Environment13, &IID_ICoreWebView2Environment14};
  explicit Environment(std::wstring user_data_folder);
  ~Environment();
  static void implement(ICoreWebView2Environment14Vtbl& table);

  EventHandlers handlers;
  const std::wstring user_data_folder;
  const std::shared_ptr<BrowserProcess> process = std::make_shared<BrowserProcess>();
};

// The version the double reports as its browser's.
inline constexpr wchar_t browser_version[] = L"131.0.2903.40";

// The failure the test asked for with ZELK_FAKE_WEBVIEW2_FAIL ("environment", "controller",
// "no_runtime" or "access_denied").
bool creation_fails(const wchar_t* which);

}  // namespace fake_webview2
