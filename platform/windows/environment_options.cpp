/*
 * Implements the COM object through which WebView2 reads its environment options, and finds the
 * name of the user's interface language. The object keeps its own strings: getters hand out fresh
 * copies and setters replace what is stored. Its lifetime follows the reference count in
 * ComObject, so it can outlive the ComPtr returned here.
 */
#include "platform/windows/environment_options.h"

#include <cstring>

namespace zelk::platform {
namespace {

// The caller owns the copy and frees it with CoTaskMemFree, which is why it must come from
// CoTaskMemAlloc and not from new.
HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  // The terminating null is copied too: "de-DE" takes (5 + 1) * 2 = 12 bytes with the two-byte
  // wchar_t of Windows.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*value == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

// Null clears the text, because a std::wstring must not be assigned from a null pointer.
HRESULT copy_in(LPCWSTR value, std::wstring& text) {
  text = value == nullptr ? L"" : value;
  return S_OK;
}

// Names itself as Derived, since the last Release deletes the object through that type.
class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring browser_arguments, std::wstring language)
      : ComObject(IID_ICoreWebView2EnvironmentOptions),
        browser_arguments_(std::move(browser_arguments)),
        language_(std::move(language)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(browser_arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return copy_in(value, browser_arguments_);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return copy_in(value, language_); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return copy_in(value, target_version_);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  std::wstring browser_arguments_;
  std::wstring language_;
  std::wstring target_version_ = minimum_runtime_version;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments,
                                                                 std::wstring language) {
  // The new object already counts one reference; adopt takes it over, while retain would add a
  // second that nobody releases.
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(browser_arguments), std::move(language)));
}

std::wstring user_interface_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // GetUserDefaultUILanguage gives a language identifier only; MAKELCID adds the sort order that
  // makes it the locale identifier the next call expects.
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // The flag keeps a neutral language neutral instead of turning it into a specific locale.
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return {};
  return name;
}

}  // namespace zelk::platform
