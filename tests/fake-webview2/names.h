// Which vtable each object fills and the interface name its calls are logged under.
#pragma once

#include "method_names.h"

namespace fake_webview2 {

// Declares one struct per object. The ## joins Newest to _methods, so ICoreWebView2Deferral refers
// to ICoreWebView2Deferral_methods, which must already be declared where the macro is used. The
// reference avoids a second copy of that table. Logged is passed separately, so moving an object
// to a newer interface need not change the name in the log.
#define FAKE_WEBVIEW2_NAMES(Tag, Newest, Logged)                                  \
  struct Tag {                                                                   \
    static constexpr const char* interface_name = Logged;                        \
    static constexpr auto& methods = Newest##_methods;                           \
  }

// A newer COM interface begins with the slots of the older ones it extends, so an object with the
// version 14 table can also be handed out as a plain ICoreWebView2Environment.
FAKE_WEBVIEW2_NAMES(EnvironmentNames, ICoreWebView2Environment14, "ICoreWebView2Environment");
FAKE_WEBVIEW2_NAMES(ControllerNames, ICoreWebView2Controller4, "ICoreWebView2Controller");
// The version suffix here has its own underscore, so the joined name is ICoreWebView2_27_methods.
FAKE_WEBVIEW2_NAMES(WebViewNames, ICoreWebView2_27, "ICoreWebView2");
FAKE_WEBVIEW2_NAMES(SettingsNames, ICoreWebView2Settings9, "ICoreWebView2Settings");
// The event arguments follow the same rule: the table is the versioned one, the logged name has no
// number.
FAKE_WEBVIEW2_NAMES(NavigationStartingNames, ICoreWebView2NavigationStartingEventArgs3,
                    "ICoreWebView2NavigationStartingEventArgs");
FAKE_WEBVIEW2_NAMES(WebMessageNames, ICoreWebView2WebMessageReceivedEventArgs2,
                    "ICoreWebView2WebMessageReceivedEventArgs");
FAKE_WEBVIEW2_NAMES(NewWindowNames, ICoreWebView2NewWindowRequestedEventArgs3,
                    "ICoreWebView2NewWindowRequestedEventArgs");
FAKE_WEBVIEW2_NAMES(PermissionNames, ICoreWebView2PermissionRequestedEventArgs3,
                    "ICoreWebView2PermissionRequestedEventArgs");
FAKE_WEBVIEW2_NAMES(NavigationCompletedNames, ICoreWebView2NavigationCompletedEventArgs2,
                    "ICoreWebView2NavigationCompletedEventArgs");
FAKE_WEBVIEW2_NAMES(DeferralNames, ICoreWebView2Deferral, "ICoreWebView2Deferral");
// From here on the table and the logged name are the same interface, with no version number to
// drop. A change of Newest must go together with the interface and vtable types named in the
// matching ComObject base.
FAKE_WEBVIEW2_NAMES(DownloadStartingNames, ICoreWebView2DownloadStartingEventArgs,
                    "ICoreWebView2DownloadStartingEventArgs");
FAKE_WEBVIEW2_NAMES(DownloadOperationNames, ICoreWebView2DownloadOperation, "ICoreWebView2DownloadOperation");
FAKE_WEBVIEW2_NAMES(BasicAuthenticationNames, ICoreWebView2BasicAuthenticationRequestedEventArgs,
                    "ICoreWebView2BasicAuthenticationRequestedEventArgs");
FAKE_WEBVIEW2_NAMES(CertificateErrorNames, ICoreWebView2ServerCertificateErrorDetectedEventArgs,
                    "ICoreWebView2ServerCertificateErrorDetectedEventArgs");
FAKE_WEBVIEW2_NAMES(ScriptDialogNames, ICoreWebView2ScriptDialogOpeningEventArgs,
                    "ICoreWebView2ScriptDialogOpeningEventArgs");
FAKE_WEBVIEW2_NAMES(ExternalSchemeNames, ICoreWebView2LaunchingExternalUriSchemeEventArgs,
                    "ICoreWebView2LaunchingExternalUriSchemeEventArgs");
FAKE_WEBVIEW2_NAMES(ProcessFailedNames, ICoreWebView2ProcessFailedEventArgs, "ICoreWebView2ProcessFailedEventArgs");

#undef FAKE_WEBVIEW2_NAMES

}  // namespace fake_webview2
