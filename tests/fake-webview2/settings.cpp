/*
 * Serves the settings vtable from a map keyed by switch name. implement() points each get and put
 * slot at an instance of get_flag or put_flag, whose name parameter serves both as the log label
 * and as the map key. A switch that was never put has no map entry, so flag() answers with its
 * default. The mutex guards the map and the user agent string.
 */
#include "settings.h"

#include "json.h"

namespace fake_webview2 {

// A stored value wins over the default in either direction. With an empty map
// IsPasswordAutosaveEnabled gives FALSE and IsStatusBarEnabled gives TRUE; a misspelt name would
// also give TRUE.
BOOL Settings::flag(const std::string& name) {
  const std::lock_guard<std::mutex> guard(lock);
  const auto found = flags.find(name);
  if (found != flags.end()) return found->second;
  return name == "IsPasswordAutosaveEnabled" || name == "IsNonClientRegionSupportEnabled" ? FALSE : TRUE;
}

void Settings::set_flag(const std::string& name, BOOL value) {
  const std::lock_guard<std::mutex> guard(lock);
  // Any nonzero BOOL is stored as TRUE, so a put of 5 reads back as 1.
  flags[name] = value ? TRUE : FALSE;
}

namespace {

// The name is a template argument because a vtable slot is a plain function pointer with no room
// for state; each name gets a function of its own.
template <FixedName Flag>
HRESULT STDMETHODCALLTYPE get_flag(ICoreWebView2Settings9* This, BOOL* value) {
  log_call(Settings::Names::interface_name, (std::string("get_") + Flag.text).c_str());
  if (value == nullptr) return E_POINTER;
  *value = Settings::self(This)->flag(Flag.text);
  return S_OK;
}

template <FixedName Flag>
HRESULT STDMETHODCALLTYPE put_flag(ICoreWebView2Settings9* This, BOOL value) {
  log_call(Settings::Names::interface_name, (std::string("put_") + Flag.text).c_str(), {json_bool(value)});
  Settings::self(This)->set_flag(Flag.text, value);
  return S_OK;
}

}  // namespace

// #Name turns the token into the string argument: IsScriptEnabled fills get_IsScriptEnabled with
// get_flag<"IsScriptEnabled">. The last statement leaves its semicolon to the place of use.
#define FAKE_WEBVIEW2_FLAG(Name)             \
  table.get_##Name = &get_flag<#Name>; \
  table.put_##Name = &put_flag<#Name>

void Settings::implement(ICoreWebView2Settings9Vtbl& table) {
  FAKE_WEBVIEW2_FLAG(IsScriptEnabled);
  FAKE_WEBVIEW2_FLAG(IsWebMessageEnabled);
  FAKE_WEBVIEW2_FLAG(AreDefaultScriptDialogsEnabled);
  FAKE_WEBVIEW2_FLAG(IsStatusBarEnabled);
  FAKE_WEBVIEW2_FLAG(AreDevToolsEnabled);
  FAKE_WEBVIEW2_FLAG(AreDefaultContextMenusEnabled);
  FAKE_WEBVIEW2_FLAG(AreHostObjectsAllowed);
  FAKE_WEBVIEW2_FLAG(IsZoomControlEnabled);
  FAKE_WEBVIEW2_FLAG(IsBuiltInErrorPageEnabled);
  FAKE_WEBVIEW2_FLAG(AreBrowserAcceleratorKeysEnabled);
  FAKE_WEBVIEW2_FLAG(IsPasswordAutosaveEnabled);
  FAKE_WEBVIEW2_FLAG(IsGeneralAutofillEnabled);
  FAKE_WEBVIEW2_FLAG(IsPinchZoomEnabled);
  FAKE_WEBVIEW2_FLAG(IsSwipeNavigationEnabled);
  FAKE_WEBVIEW2_FLAG(IsReputationCheckingRequired);
  FAKE_WEBVIEW2_FLAG(IsNonClientRegionSupportEnabled);
  table.get_UserAgent = [](ICoreWebView2Settings9* This, LPWSTR* agent) -> HRESULT {
    log_call(Names::interface_name, "get_UserAgent");
    if (agent == nullptr) return E_POINTER;
    // Held while the string is read, so a put on another thread cannot change it midway.
    const std::lock_guard<std::mutex> guard(self(This)->lock);
    *agent = task_string(self(This)->user_agent);
    return S_OK;
  };
  table.put_UserAgent = [](ICoreWebView2Settings9* This, LPCWSTR agent) -> HRESULT {
    log_call(Names::interface_name, "put_UserAgent", {json_string(agent)});
    // A wstring cannot be assigned from null. The call is logged before this check, so a refused
    // put still shows in the log.
    if (agent == nullptr) return E_INVALIDARG;
    const std::lock_guard<std::mutex> guard(self(This)->lock);
    self(This)->user_agent = agent;
    return S_OK;
  };
  table.get_HiddenPdfToolbarItems = [](ICoreWebView2Settings9* This, COREWEBVIEW2_PDF_TOOLBAR_ITEMS* items) -> HRESULT {
    log_call(Names::interface_name, "get_HiddenPdfToolbarItems");
    if (items == nullptr) return E_POINTER;
    *items = self(This)->hidden_pdf_toolbar_items;
    return S_OK;
  };
  table.put_HiddenPdfToolbarItems = [](ICoreWebView2Settings9* This, COREWEBVIEW2_PDF_TOOLBAR_ITEMS items) -> HRESULT {
    log_call(Names::interface_name, "put_HiddenPdfToolbarItems", {json_number(static_cast<long long>(items))});
    self(This)->hidden_pdf_toolbar_items = items;
    return S_OK;
  };
}

#undef FAKE_WEBVIEW2_FLAG

}  // namespace fake_webview2
