// How ZelkVoice.exe builds its web view, as the test-double runtime saw it: the environment's
// arguments, every setting, the scripts and handlers in their order and the first navigation; and
// the child window that holds the controller.
#include <gtest/gtest.h>

#include "tests/windows_app/app_under_test.h"

namespace zelk::testing {
namespace {

// Compares the app's calls, as whole JSON lines, with the ones expected here. The first test takes
// the start of the log and checks it entry by entry, so an added, dropped or moved call fails it.
// The second changes the real window from this process and watches which calls follow. These
// arguments and the script below are copies of what the app passes and must change together with
// it, down to the spacing.
constexpr char browser_arguments[] =
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required "
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,AudioServiceOutOfProcess";

// Compared as text and never run here. The script leaves frames alone and gives the top page a
// frozen window.ipc that passes on strings only and cannot be replaced or redefined.
constexpr char bridge_script[] =
    "(function(){if(window.top!==window||!window.chrome||!window.chrome.webview)return;"
    "var w=window.chrome.webview;var p=w.postMessage.bind(w);"
    "var ipc=Object.freeze({postMessage:function(m){if(typeof m==='string')p(m);}});"
    "Object.defineProperty(window,'ipc',{value:ipc,writable:false,configurable:false,enumerable:true});})();";

// Reads this process's own LOCALAPPDATA, so the result is right only if the app was started with
// the same value.
std::string data_folder() {
  wchar_t local[MAX_PATH] = {};
  GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  return utf8(local) + "\\Zelk\\webview";
}

// Lists left, top, right, bottom: a client area of 900 by 700 gives [0,0,900,700]. Only the first
// side finds nothing but the bracket and so gets no comma.
std::string json_rect(const RECT& rect) {
  std::string out(1, '[');
  for (const LONG side : {rect.left, rect.top, rect.right, rect.bottom}) {
    if (out.size() > 1) out += ',';
    out += std::to_string(side);
  }
  return out + "]";
}

// The args are JSON text already, joined by commas: call("X", "true") gives
// {"call":"X","args":[true]}. Strings must pass through json first.
std::string call(const std::string& name, const std::string& args = "") {
  return "{\"call\":\"" + name + "\",\"args\":[" + args + "]}";
}

TEST(WebViewBuild, FollowsItsStepsInOrder) {
  AppUnderTest app;
  ASSERT_TRUE(app.start_main());
  const HWND window = AppUnderTest::main_window_of(app.main().id());
  ASSERT_NE(window, nullptr);
  // GW_CHILD gives the child at the top of the Z order; its handle is expected below as the
  // controller's parent.
  const HWND holder = GetWindow(window, GW_CHILD);
  ASSERT_NE(holder, nullptr) << "no child window holds the controller";
  // Measured rather than fixed, because the client area depends on the window frame. The window
  // must still have the size it had when the bounds were set.
  RECT client{};
  GetClientRect(window, &client);

  Lines log = app.log();
  // Guards both the access to the first line and its removal further down.
  ASSERT_FALSE(log.empty());
  // The language follows the user's (this test runs with a German locale).
  EXPECT_EQ(log[0], call("CreateCoreWebView2EnvironmentWithOptions",
                         "null," + json(data_folder()) + "," + json(browser_arguments) + ",\"de-DE\""));

  const std::string home = json(home_url());
  // Order matters here: the navigation filter and both scripts stand before Navigate, so that they
  // already apply to the first page. The holder's handle is logged as a decimal number.
  const Lines expected{
      call("ICoreWebView2Environment.CreateCoreWebView2Controller",
           std::to_string(reinterpret_cast<INT_PTR>(holder)) + ",null"),
      call("ICoreWebView2Controller.get_CoreWebView2"),
      call("ICoreWebView2.get_Settings"),
      call("ICoreWebView2Settings.put_IsScriptEnabled", "true"),
      call("ICoreWebView2Settings.put_AreDevToolsEnabled", "false"),
      call("ICoreWebView2Settings.put_IsZoomControlEnabled", "false"),
      call("ICoreWebView2Settings.put_IsStatusBarEnabled", "false"),
      call("ICoreWebView2Settings.put_AreDefaultContextMenusEnabled", "true"),
      call("ICoreWebView2Settings.put_AreBrowserAcceleratorKeysEnabled", "true"),
      call("ICoreWebView2Settings.put_IsPinchZoomEnabled", "false"),
      call("ICoreWebView2Settings.put_IsSwipeNavigationEnabled", "false"),
      call("ICoreWebView2Controller.put_Bounds", json_rect(client)),
      call("ICoreWebView2Controller.put_IsVisible", "true"),
      call("ICoreWebView2Controller.MoveFocus", "0"),
      call("ICoreWebView2.add_NavigationStarting", "null"),
      call("ICoreWebView2.add_NewWindowRequested", "null"),
      call("ICoreWebView2.AddScriptToExecuteOnDocumentCreated", json(bridge_script) + ",null"),
      call("ICoreWebView2.add_WebMessageReceived", "null"),
      call("ICoreWebView2.AddScriptToExecuteOnDocumentCreated", "\"window.ZELK_APP='1.0.9';\",null"),
      call("ICoreWebView2.Navigate", home),
      call("ICoreWebView2.add_PermissionRequested", "null"),
      call("ICoreWebView2.add_NavigationCompleted", "null"),
      // The first navigation, as the engine starts it, passes the filter.
      call("ICoreWebView2NavigationStartingEventArgs.get_Uri"),
      call("ICoreWebView2NavigationStartingEventArgs.get_NavigationId"),
      "{\"event\":\"NavigationStarting\",\"uri\":" + home + ",\"cancel\":false}",
  };
  // The first line has been checked on its own above.
  log.erase(log.begin());
  // Drops whatever was logged after the build. The minimum keeps a short log from being padded
  // with empty lines, so missing calls show up as missing.
  log.resize(std::min(log.size(), expected.size()));
  EXPECT_EQ(log, expected);
}

TEST(WebViewBuild, TheControllerFollowsTheClientAreaButNotAMinimisedWindow) {
  AppUnderTest app;
  ASSERT_TRUE(app.start_main());
  const HWND window = AppUnderTest::main_window_of(app.main().id());
  ASSERT_NE(window, nullptr);

  size_t before = app.mark();
  // 900 by 700 is the outer size including the frame, so the expected bounds are read back from
  // the client area.
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_TRUE(app.wait_for_line(call("ICoreWebView2Controller.put_Bounds", json_rect(client)), before));

  before = app.mark();
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(eventually([&] { return IsIconic(window) != FALSE; }));
  // The absence of a call cannot be waited for, so the app gets a fixed time in which a wrong one
  // would show.
  Sleep(300);
  for (const std::string& line : app.lines_since(before)) {
    EXPECT_EQ(line.find("put_Bounds"), std::string::npos) << "a minimised window keeps the last size: " << line;
  }

  // Restored, the window gets the focus again, and hands it on to the page.
  before = app.mark();
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  // The build logs this same line once, so only the mark taken before restoring makes it proof of
  // a new focus change.
  EXPECT_TRUE(app.wait_for_line(call("ICoreWebView2Controller.MoveFocus", "0"), before));
}

}  // namespace
}  // namespace zelk::testing
